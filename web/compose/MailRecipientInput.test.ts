import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import type { MailRecipient } from '@/data/addresses';
import { useRecentContacts } from '@/data/recent-contacts';
import { i18n } from '@/i18n';
import MailRecipientInput from './MailRecipientInput.vue';

const api = vi.hoisted(() => ({ autocompleteContacts: vi.fn() }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

beforeAll(() => {
  useRecentContacts().addMany([
    { email: 'mira@northwind.example', name: 'Mira Lindqvist' },
    { email: 'milo@harbor.example', name: 'Milo Brandt' },
    { email: 'jonas@harbor.example' },
    { email: 'evil@x.example', name: HOSTILE },
  ]);
});

let wrapper: VueWrapper | undefined;

function mountInput(modelValue: MailRecipient[] = [], props: Record<string, unknown> = {}) {
  wrapper = mount(MailRecipientInput, {
    props: {
      modelValue,
      mailboxId: 'mb1',
      'onUpdate:modelValue': (next: MailRecipient[]) => void wrapper?.setProps({ modelValue: next }),
      ...props,
    },
    attachTo: document.body,
    global: { plugins: [i18n] },
  });
  return wrapper;
}

const model = (w: VueWrapper) => (w.props() as { modelValue: MailRecipient[] }).modelValue;
const field = (w: VueWrapper) => w.find('input.recipient-input-text');
const chips = (w: VueWrapper) => (model(w)).map((entry) => entry.email);
const rows = (w: VueWrapper) => w.findAll('.recipient-suggestion').map((row) => row.attributes('data-email'));
const highlighted = (w: VueWrapper) => w.find('.recipient-suggestion.is-highlighted').attributes('data-email');

async function type(w: VueWrapper, text: string) {
  await field(w).trigger('focus');
  await field(w).setValue(text);
  await flushPromises();
}

async function press(w: VueWrapper, key: string) {
  await field(w).trigger('keydown', { key });
  await flushPromises();
}

beforeEach(() => {
  api.autocompleteContacts.mockResolvedValue({ contacts: [] });
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe('recipient suggestions', () => {
  it('lists recent addresses first, then the service contacts not listed yet, and asks the service on each change', async () => {
    api.autocompleteContacts.mockResolvedValue({ contacts: [{ email: 'MIRA@northwind.example', name: 'Dup' }, { email: 'mila@service.example', name: 'Mila' }] });
    const w = mountInput();
    await type(w, 'mi');
    expect(api.autocompleteContacts).toHaveBeenLastCalledWith('mb1', 'mi', 8);
    expect(rows(w)).toEqual(['mira@northwind.example', 'milo@harbor.example', 'mila@service.example']);
    expect(w.find('.recipient-suggestion').text()).toBe('Mira Lindqvist <mira@northwind.example>');
    expect(highlighted(w)).toBe('mira@northwind.example');
  });

  it('moves the highlight with the arrows, wrapping around, and adds it with Enter', async () => {
    const w = mountInput();
    await type(w, 'harbor');
    expect(rows(w)).toEqual(['milo@harbor.example', 'jonas@harbor.example']);
    await press(w, 'ArrowUp');
    expect(highlighted(w)).toBe('jonas@harbor.example');
    await press(w, 'ArrowDown');
    await press(w, 'ArrowDown');
    expect(highlighted(w)).toBe('jonas@harbor.example');
    await press(w, 'Enter');
    expect(model(w)).toEqual([{ email: 'jonas@harbor.example' }]);
    expect((field(w).element as HTMLInputElement).value).toBe('');
    expect(rows(w)).toEqual([]);
    // A chosen address is not offered again.
    await type(w, 'harbor');
    expect(rows(w)).toEqual(['milo@harbor.example']);
  });

  it.each([
    ['a complete address that a suggestion contains keeps what was typed', 'ra@northwind.example', [], 'ra@northwind.example'],
    ['the user moved to the suggestion: it wins', 'ra@northwind.example', ['ArrowDown', 'ArrowUp'], 'mira@northwind.example'],
    ['an incomplete text takes the highlighted suggestion', 'mira@north', [], 'mira@northwind.example'],
  ])('Enter: %s', async (_name, typed, keys, added) => {
    const w = mountInput();
    await type(w, typed);
    expect(rows(w)).toContain('mira@northwind.example');
    for (const key of keys) await press(w, key);
    await press(w, 'Enter');
    expect(chips(w)).toEqual([added]);
  });

  it('returns the highlight to the first row at every change, and Escape drops only the service part', async () => {
    api.autocompleteContacts.mockResolvedValue({ contacts: [{ email: 'mila@service.example' }] });
    const w = mountInput();
    await type(w, 'mi');
    await press(w, 'ArrowDown');
    await type(w, 'mil');
    expect(highlighted(w)).toBe('milo@harbor.example');
    expect(rows(w)).toEqual(['milo@harbor.example', 'mila@service.example']);
    await press(w, 'Escape');
    expect(rows(w)).toEqual(['milo@harbor.example']);
  });

  it('adds a row pressed with the mouse, keeping the focus in the field', async () => {
    const w = mountInput();
    await type(w, 'mira');
    const row = w.find('.recipient-suggestion');
    await row.trigger('mouseenter');
    await row.trigger('click');
    expect(chips(w)).toEqual(['mira@northwind.example']);
    expect(document.activeElement).toBe(field(w).element);
  });

  it('shows hostile names as text', async () => {
    api.autocompleteContacts.mockResolvedValue({ contacts: [{ email: 'svc@x.example', name: '<b onmouseover=alert(1)>bold</b>' }] });
    const w = mountInput();
    await type(w, 'x.example');
    expect(w.find('.recipient-suggestions img').exists()).toBe(false);
    expect(w.find('.recipient-suggestions b').exists()).toBe(false);
    expect(w.text()).toContain(`${HOSTILE} <evil@x.example>`);
    expect(w.text()).toContain('<b onmouseover=alert(1)>bold</b>');
    await w.find('.recipient-suggestion[data-email="evil@x.example"]').trigger('click');
    expect(w.find('.recipient-chip img').exists()).toBe(false);
    expect(w.find('.recipient-chip').text()).toContain(`${HOSTILE} (evil@x.example)`);
  });
});

describe('typing and pasting addresses', () => {
  it('typed list and Enter: the valid address becomes a chip, lower-cased; the word stays, marked', async () => {
    const w = mountInput();
    await type(w, 'Mira Lindqvist <MIRA@NORTHWIND.EXAMPLE>, nonsense');
    await press(w, 'Enter');
    expect(model(w)).toEqual([{ email: 'mira@northwind.example', name: 'Mira Lindqvist' }]);
    expect((field(w).element as HTMLInputElement).value).toBe('nonsense');
    expect(field(w).attributes('aria-invalid')).toBe('true');
    await type(w, 'nonsens');
    expect(field(w).attributes('aria-invalid')).toBeUndefined();
  });

  it.each([
    ['a list with a quoted name keeping its comma', '"Doe, Jane" <jane@x.example>, b@y.example', [{ email: 'jane@x.example', name: 'Doe, Jane' }, { email: 'b@y.example' }], ''],
    ['a column of addresses and a word', 'jane@x.example\nb@y.example\nnonsense', [{ email: 'jane@x.example' }, { email: 'b@y.example' }], 'nonsense'],
  ])('turns %s pasted into chips at once', async (_name, pasted, recipients, rest) => {
    const w = mountInput();
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    const event = new ClipboardEvent('paste', { clipboardData: data, cancelable: true });
    field(w).element.dispatchEvent(event);
    await flushPromises();
    expect(event.defaultPrevented).toBe(true);
    expect(model(w)).toEqual(recipients);
    expect((field(w).element as HTMLInputElement).value).toBe(rest);
  });

  it('types a comma inside a quoted name instead of committing', async () => {
    const w = mountInput();
    await type(w, '"Doe');
    const event = new KeyboardEvent('keydown', { key: ',', cancelable: true });
    field(w).element.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it('answers what is left uncommitted when asked before a send', async () => {
    const w = mountInput();
    await type(w, 'c@z.example, oops');
    const left = (w.vm as unknown as { commitPending(): string }).commitPending();
    await flushPromises();
    expect(left).toBe('oops');
    expect(chips(w)).toEqual(['c@z.example']);
  });

  it.each([',', ';'])('commits the text on %j without typing it', async (key) => {
    const w = mountInput();
    await type(w, 'Jonas@Harbor.example');
    const event = new KeyboardEvent('keydown', { key, cancelable: true });
    field(w).element.dispatchEvent(event);
    await flushPromises();
    expect(event.defaultPrevented).toBe(true);
    expect(chips(w)).toEqual(['jonas@harbor.example']);
  });

  it('takes the name the recent contacts know for a bare address', async () => {
    const w = mountInput();
    await type(w, 'milo@harbor.example;');
    await press(w, ';');
    expect(model(w)).toEqual([{ email: 'milo@harbor.example', name: 'Milo Brandt' }]);
  });

  it.each(['Backspace', 'Delete'])('%s on an empty field removes the last chip, and only then', async (key) => {
    const w = mountInput([{ email: 'a@x.example' }, { email: 'b@x.example' }]);
    await type(w, 'c');
    await press(w, key);
    expect(chips(w)).toEqual(['a@x.example', 'b@x.example']);
    await type(w, '');
    await press(w, key);
    expect(chips(w)).toEqual(['a@x.example']);
  });

  it('commits every address when the field is left, and keeps an invalid one in the field', async () => {
    vi.useFakeTimers();
    const w = mountInput();
    await type(w, 'Ann <ann@x.example>, b@y.example');
    await field(w).trigger('blur');
    expect(model(w)).toEqual([{ email: 'ann@x.example', name: 'Ann' }, { email: 'b@y.example' }]);
    await type(w, 'not an address');
    await field(w).trigger('blur');
    expect((field(w).element as HTMLInputElement).value).toBe('not an address');
    expect(chips(w)).toEqual(['ann@x.example', 'b@y.example']);
    // The focused look lasts a little past the blur, so a pressed suggestion still counts.
    expect(w.find('.recipient-input').classes()).toContain('is-focused');
    vi.advanceTimersByTime(150);
    await flushPromises();
    expect(w.find('.recipient-input').classes()).not.toContain('is-focused');
  });
});

describe('chips', () => {
  const four = [
    { email: 'a@x.example', name: 'Ann' },
    { email: 'b@x.example' },
    { email: 'c@x.example' },
    { email: 'd@x.example' },
  ];

  it('lists more than three chips on one line while unfocused, and as removable pills while focused', async () => {
    vi.useFakeTimers();
    const w = mountInput(four);
    expect(w.find('.recipient-collapsed').text()).toBe('Ann (a@x.example), b@x.example, c@x.example, d@x.example');
    expect(field(w).attributes('placeholder')).toBe('');
    await field(w).trigger('focus');
    expect(w.find('.recipient-collapsed').exists()).toBe(false);
    expect(w.findAll('.recipient-chip-remove')).toHaveLength(4);
    await w.findAll('.recipient-chip-remove')[1].trigger('click');
    expect(chips(w)).toEqual(['a@x.example', 'c@x.example', 'd@x.example']);
    await field(w).trigger('blur');
    vi.advanceTimersByTime(150);
    await flushPromises();
    // Three chips: each shown as text, separated by commas, without remove buttons.
    expect(w.findAll('.recipient-chip').map((chip) => chip.text())).toEqual(['Ann (a@x.example),', 'c@x.example,', 'd@x.example']);
    expect(w.find('.recipient-chip-remove').exists()).toBe(false);
  });

  it('shows the placeholder only without chips, and follows a new list from outside without echoing it', async () => {
    const w = mountInput([], { placeholder: 'To' });
    expect(field(w).attributes('placeholder')).toBe('To');
    await w.setProps({ modelValue: [{ email: 'z@x.example' }] });
    expect(w.findAll('.recipient-chip').map((chip) => chip.attributes('data-email'))).toEqual(['z@x.example']);
    expect(field(w).attributes('placeholder')).toBe('');
    expect(w.emitted('update:modelValue')).toBeUndefined();
  });

  it('focuses the text field on a click anywhere on the control', async () => {
    const w = mountInput([{ email: 'a@x.example' }]);
    await w.find('.recipient-input').trigger('click');
    expect(document.activeElement).toBe(field(w).element);
  });
});
