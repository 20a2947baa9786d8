// @vitest-environment jsdom
// The HTML policy needs a standards DOM: happy-dom lets markup through unsanitised.
import { describe, expect, it } from 'vitest';
import { defineComponent, h } from 'vue';
import { mount } from '@vue/test-utils';
import { createDefaultSettings, type MailboxSettings, type MailSignature } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { editorHtml } from './editor-html';
import {
  editableSignatures,
  newSignatureId,
  previewHtml,
  reconcileSelection,
  storedSignatures,
  withDefault,
  withNewSignature,
  withoutSignature,
} from './signature-list';
import SignaturesView from './SignaturesView.vue';

function signature(id: string, fields: Partial<MailSignature> = {}): MailSignature {
  return { id, name: id.toUpperCase(), html: `<p>${id}</p>`, isDefaultNew: false, isDefaultReply: false, insertBeforeQuote: true, ...fields };
}

const badges = (list: MailSignature[]) => list.map((entry) => `${entry.id}:${entry.isDefaultNew ? 'N' : ''}${entry.isDefaultReply ? 'R' : ''}`);

describe('the edited signature list', () => {
  it('gives the first new signature both defaults and later ones none, naming each by the count', () => {
    const first = withNewSignature([], 1_700_000_000_000, 'Signature');
    expect(first.id).toBe(`sig_${(1_700_000_000_000).toString(36)}`);
    expect(first.list).toEqual([
      { id: first.id, name: 'Signature 1', html: '', isDefaultNew: true, isDefaultReply: true, insertBeforeQuote: true },
    ]);
    const second = withNewSignature(first.list, 1_700_000_000_500, 'Signature');
    expect(badges(second.list)).toEqual([`${first.id}:NR`, `${second.id}:`]);
    expect(second.list[1].name).toBe('Signature 2');
  });

  it('counts the list, not the names: after deleting Signature 2 of three the next is Signature 3 again', () => {
    let list: MailSignature[] = [];
    for (const time of [1, 2, 3]) list = withNewSignature(list, time, 'Signature').list;
    list = withoutSignature(list, list[1].id);
    expect(withNewSignature(list, 4, 'Signature').list.map((entry) => entry.name)).toEqual(['Signature 1', 'Signature 3', 'Signature 3']);
  });

  it('never repeats an id, even within one millisecond', () => {
    const list = [signature(`sig_${(10).toString(36)}`), signature(`sig_${(11).toString(36)}`)];
    expect(newSignatureId(list, 10)).toBe(`sig_${(12).toString(36)}`);
  });

  it.each([
    ['moves the reply default from A to B', 'b', 'isDefaultReply', ['a:NR', 'b:', 'c:'], ['a:N', 'b:R', 'c:']],
    ['moves the new-mail default, leaving replies alone', 'c', 'isDefaultNew', ['a:NR', 'b:', 'c:'], ['a:R', 'b:', 'c:N']],
    ['sets a default where there was none', 'a', 'isDefaultNew', ['a:', 'b:'], ['a:N', 'b:']],
    ['repairs two holders into one', 'b', 'isDefaultNew', ['a:N', 'b:N'], ['a:', 'b:N']],
    ['ignores an unknown id rather than clearing the default', 'zz', 'isDefaultNew', ['a:N', 'b:'], ['a:N', 'b:']],
  ] as const)('%s', (_name, id, field, before, after) => {
    const list = before.map((text) => {
      const [key, flags] = text.split(':');
      return signature(key, { isDefaultNew: flags.includes('N'), isDefaultReply: flags.includes('R') });
    });
    expect(badges(withDefault(list, id, field))).toEqual(after);
  });

  it('leaves the list without a default when the holder is deleted', () => {
    const list = [signature('a', { isDefaultNew: true, isDefaultReply: true }), signature('b')];
    expect(badges(withoutSignature(list, 'a'))).toEqual(['b:']);
  });

  it.each([
    ['keeps a selection that is still there', ['a', 'b'], 'b', 'b'],
    ['takes the first when nothing is selected', ['a', 'b'], '', 'a'],
    ['takes the first when the selected one is gone', ['a', 'b'], 'x', 'a'],
    ['clears it for an empty list', [], 'a', ''],
  ])('selection: %s', (_name, ids, selected, expected) => {
    expect(reconcileSelection(ids.map((id) => signature(id)), selected)).toBe(expected);
  });

  it('reads a broken record as something every control can edit', () => {
    expect(editableSignatures('nope')).toEqual([]);
    expect(editableSignatures([null, 'x', ['y'], { id: 'a', name: 7, isDefaultNew: 'yes', extra: 1 }])).toEqual([
      { id: 'a', name: '', html: '', isDefaultNew: false, isDefaultReply: false, insertBeforeQuote: false, extra: 1 },
    ]);
  });

  it('stores bodies cleaned of scripts and handlers', () => {
    const [stored] = storedSignatures([
      signature('a', { html: '<p onclick="steal()">Hi<script>steal()</script><img src="x" onerror="steal()"></p>' }),
    ]);
    expect(stored.html).not.toMatch(/script|onclick|onerror|steal/);
    expect(stored.html).toContain('Hi');
  });

  it.each([
    ['an empty body', '', ''],
    ['only a script', '<script>alert(1)</script>', ''],
    ['blank text', '  ', ''],
    ['text', '<p><b>Anna</b></p>', '<p><b>Anna</b></p>'],
  ])('previews %s', (_name, html, preview) => {
    expect(previewHtml(html)).toBe(preview);
  });

  it.each([
    ['an emptied editor', '<p><br></p>', '\n', [{ insert: '\n' }], ''],
    ['blank lines only', '<p><br></p><p><br></p>', ' \n\n', [{ insert: ' \n\n' }], ''],
    ['text', '<p>Anna</p>', 'Anna\n', [{ insert: 'Anna\n' }], '<p>Anna</p>'],
    ['an image alone', '<p><img src="logo.png"></p>', '\n', [{ insert: { image: 'logo.png' } }, { insert: '\n' }], '<p><img src="logo.png"></p>'],
  ])('takes the body of %s', (_name, html, text, ops, expected) => {
    expect(editorHtml({ root: { innerHTML: html }, getText: () => text, getContents: () => ({ ops }) })).toBe(expected);
  });
});

// The rich-text editor is driven in the browser flow; here a stand-in reports user edits.
const EditorStandIn = defineComponent({
  props: { html: { type: String, default: '' } },
  emits: ['update'],
  setup: (props) => () => h('div', { 'data-testid': 'signature-editor', 'data-html': props.html }),
});

function record(signatures: unknown): MailboxSettings {
  return { ...createDefaultSettings(), mailboxId: 'mb-s', signatures } as MailboxSettings;
}

function mountSignatures(settings: MailboxSettings, saving = false) {
  return mount(SignaturesView, {
    props: { mailboxId: 'mb-s', settings, saving },
    global: { plugins: [i18n], stubs: { SignatureEditor: EditorStandIn } },
  });
}

type View = ReturnType<typeof mountSignatures>;
const saves = (view: View) => (view.emitted('save') ?? []).map(([patch]) => patch as { signatures: MailSignature[] });
const saveButton = (view: View) => view.find('[data-testid="settings-save"]');
const cardNames = (view: View) => view.findAll('[data-testid="signature-name"]').map((name) => name.text());

describe('the signatures section', () => {
  it('starts empty, and the first new signature carries both badges and saves the list alone', async () => {
    const view = mountSignatures(record([]));
    expect(view.find('[data-testid="signatures-empty"]').text()).toBe('No signature yet. Pick New signature above to create your first one.');
    expect(view.find('[data-testid="settings-footer"]').exists()).toBe(false);

    await view.find('[data-testid="new-signature"]').trigger('click');
    const card = view.find('[data-signature]');
    expect(card.attributes('aria-pressed')).toBe('true');
    expect(card.findAll('[data-badge]').map((badge) => badge.text())).toEqual(['New', 'Reply']);
    expect(card.find('[data-testid="signature-preview-empty"]').classes()).toContain('italic');
    expect(view.find<HTMLInputElement>('#signature-name').element.value).toBe('Signature 1');
    // Cancel does not exist here; Save stores only the list.
    expect(view.find('[data-testid="settings-cancel"]').exists()).toBe(false);
    await saveButton(view).trigger('click');
    const [patch] = saves(view);
    expect(Object.keys(patch)).toEqual(['signatures']);
    expect(patch.signatures).toMatchObject([{ name: 'Signature 1', html: '', isDefaultNew: true, isDefaultReply: true, insertBeforeQuote: true }]);
    expect(patch.signatures[0].id).toMatch(/^sig_[0-9a-z]+$/);

    await view.find('[data-testid="new-signature"]').trigger('click');
    expect(view.findAll('[data-signature]')[1].findAll('[data-badge]')).toHaveLength(0);
  });

  it('edits the selected signature only, and is clean again when the record comes back', async () => {
    const list = [signature('a', { isDefaultNew: true, isDefaultReply: true }), signature('b', { name: '' })];
    const view = mountSignatures(record(list));
    expect(cardNames(view)).toEqual(['A', 'Untitled']);
    expect(saveButton(view).attributes('disabled')).toBeDefined();

    await view.findAll('[data-signature]')[1].trigger('click');
    await view.find('#signature-name').setValue('Short');
    view.findComponent(EditorStandIn).vm.$emit('update', '<p>Cheers</p>');
    await view.find('#signature-before-quote').setValue(false);
    await view.find('#signature-default-reply').setValue(true);
    expect(cardNames(view)).toEqual(['A', 'Short']);
    expect(view.findAll('[data-badge="reply"]')).toHaveLength(1);
    expect(view.find('[data-signature="b"] [data-badge="reply"]').exists()).toBe(true);

    await saveButton(view).trigger('click');
    const [patch] = saves(view);
    expect(patch.signatures).toEqual([
      { ...list[0], isDefaultReply: false },
      { id: 'b', name: 'Short', html: '<p>Cheers</p>', isDefaultNew: false, isDefaultReply: true, insertBeforeQuote: false },
    ]);

    await view.setProps({ settings: record(patch.signatures) });
    expect(saveButton(view).attributes('disabled')).toBeDefined();
    expect(view.find('[data-signature="b"]').attributes('aria-pressed')).toBe('true');
  });

  it('stores a delete at once, even with nothing to save, and selects the first one left', async () => {
    const list = [signature('a', { isDefaultNew: true }), signature('b'), signature('c', { isDefaultReply: true })];
    const view = mountSignatures(record(list));
    await view.find('[data-signature="c"]').trigger('click');
    expect(saveButton(view).attributes('disabled')).toBeDefined();
    await view.find('[data-testid="signature-delete"]').trigger('click');
    expect(saves(view)).toEqual([{ signatures: [list[0], list[1]] }]);
    expect(view.find('[data-signature="a"]').attributes('aria-pressed')).toBe('true');
    // No default is handed on.
    expect(view.findAll('[data-badge="reply"]')).toHaveLength(0);
  });

  it('saves unsaved edits of other signatures together with a delete', async () => {
    const view = mountSignatures(record([signature('a'), signature('b')]));
    await view.find('#signature-name').setValue('Work');
    await view.find('[data-signature="b"]').trigger('click');
    await view.find('[data-testid="signature-delete"]').trigger('click');
    expect(saves(view)).toEqual([{ signatures: [{ ...signature('a'), name: 'Work' }] }]);
  });

  it('shows stored bodies cleaned on the cards and in the editor, and stores them cleaned', async () => {
    const hostile = '<p>Anna<img src="x" onerror="window.stolen = 1"></p><script>window.stolen = 2</script>';
    const view = mountSignatures(record([signature('a', { html: hostile }), signature('b', { html: '<script>x()</script>' })]));
    const preview = view.find('[data-signature="a"] [data-testid="signature-preview"]');
    expect(preview.html()).not.toMatch(/onerror|script/);
    expect(preview.classes()).toEqual(expect.arrayContaining(['max-h-10', 'leading-5', 'overflow-hidden']));
    expect(view.find('[data-signature="b"] [data-testid="signature-preview-empty"]').text()).toBe('Empty signature');
    // The editor stand-in gets the stored body; the real editor cleans it before loading.
    await view.find('#signature-name').setValue('Anna');
    await saveButton(view).trigger('click');
    expect(saves(view)[0].signatures.map((entry) => entry.html).join('')).not.toMatch(/onerror|script|stolen/);
  });

  it('keeps Save off while the store is saving', async () => {
    const view = mountSignatures(record([signature('a')]), true);
    await view.find('#signature-name').setValue('Changed');
    expect(saveButton(view).attributes('disabled')).toBeDefined();
    expect(saveButton(view).text()).toBe('Saving…');
  });
});
