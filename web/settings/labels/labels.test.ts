import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import { ok, refused, stubRoutes } from '../route-stub';
import { labelColorText, labelRowsFrom, localLabelRow, nestChoices, parentName, type LabelRow } from './label-rows';
import LabelsFoldersView from './LabelsFoldersView.vue';

const MB = 'mbx0001';
const toast = useToast();
const errorToasts = () => toast.toasts.value.filter((entry) => entry.type === 'error').map((entry) => [entry.title, entry.message]);
const LABELS = `/api/mail/mailboxes/${MB}/labels`;

const service = (overrides: Record<string, unknown> = {}) => ({
  _id: 'l-work',
  slug: 'work',
  displayName: 'Work',
  color: { bg: '#1a73e8', fg: '#ffffff' },
  parentSlug: null,
  visibility: 'show',
  showInMessageList: true,
  showInImap: true,
  sortOrder: 1,
  ...overrides,
});

const row = (slug: string, parentSlug: string | null = null): LabelRow => ({
  _id: `id-${slug}`,
  slug,
  displayName: slug.toUpperCase(),
  color: '',
  parentSlug,
  visibility: 'show',
  showInImap: true,
});

describe('label rows', () => {
  it.each([
    ['text', '#ff0000', '#ff0000'],
    ['service pair', { bg: '#1a73e8', fg: '#fff' }, '#1a73e8'],
    ['pair without background', { fg: '#0f172a' }, '#0f172a'],
    ['nothing', null, ''],
    ['a number', 7, ''],
  ])('colour from %s', (_case, color, text) => {
    expect(labelColorText(color)).toBe(text);
  });

  it('leaves system labels out and keeps the service’s other fields', () => {
    const rows = labelRowsFrom([
      service({ _id: 'l-imp', slug: 'important', displayName: 'Important', system: true }),
      service(),
      service({ _id: 'l-x', slug: 'x', displayName: 'X', system: false, color: undefined, parentSlug: 'work', visibility: 'odd', showInImap: false }),
    ]);
    expect(rows.map((entry) => [entry.slug, entry.color, entry.parentSlug, entry.visibility, entry.showInImap])).toEqual([
      ['work', '#1a73e8', null, 'show', true],
      ['x', '', 'work', 'show', false],
    ]);
    expect(rows[0].sortOrder).toBe(1);
    expect(labelRowsFrom(undefined)).toEqual([]);
  });

  it('names a parent by its display name, else by its slug', () => {
    const rows = [row('work'), row('clients', 'work')];
    expect(parentName('work', rows)).toBe('WORK');
    expect(parentName('gone', rows)).toBe('gone');
  });

  it('offers every label for a new one, and neither the edited label nor anything below it for an edit', () => {
    const rows = [row('work'), row('clients', 'work'), row('acme', 'clients'), row('home')];
    expect(nestChoices(rows).map((entry) => entry.slug)).toEqual(['work', 'clients', 'acme', 'home']);
    expect(nestChoices(rows, rows[0]).map((entry) => entry.slug)).toEqual(['home']);
    expect(nestChoices(rows, rows[1]).map((entry) => entry.slug)).toEqual(['work', 'home']);
    expect(nestChoices(rows, rows[2]).map((entry) => entry.slug)).toEqual(['work', 'clients', 'home']);
  });

  it.each([
    ['Client Work', '', 'client-work', null],
    ['  Two\t\tTabs  ', 'work', '-two-tabs-', 'work'],
    ['ÄÖ Ü', '', 'äö-ü', null],
  ])('a local entry for %j', (displayName, parentSlug, slug, parent) => {
    expect(localLabelRow({ displayName, color: '', parentSlug }, MB, 1234)).toEqual({
      _id: 'local_1234',
      mailboxId: MB,
      slug,
      displayName,
      color: '#4285f4',
      parentSlug: parent,
      visibility: 'show',
      showInMessageList: true,
      showInImap: true,
    });
  });
});

let view: VueWrapper;
const mountSection = async (mailboxId = MB) => {
  view = mount(LabelsFoldersView, { props: { mailboxId }, global: { plugins: [i18n] } });
  await flushPromises();
  return view;
};
const rowTexts = () =>
  view.findAll('[data-label-row]').map((entry) => [
    entry.attributes('data-label-row'),
    entry.find('[data-testid="label-name"]').text(),
    entry.find('[data-testid="label-nesting"]').text(),
    entry.find('[data-testid="label-imap"]').exists(),
  ]);
const optionTexts = (selector: string) => view.find(selector).findAll('option').map((option) => option.text());

beforeEach(() => localStorage.setItem('auth_token', 'tok-1'));
afterEach(() => {
  view?.unmount();
  toast.clear();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('the labels section', () => {
  const listing = () =>
    ok({
      labels: [
        service({ _id: 'l-imp', slug: 'important', displayName: 'Important', system: true }),
        service(),
        service({ _id: 'l-cl', slug: 'clients', displayName: 'Clients', parentSlug: 'work', color: null, showInImap: false }),
        service({ _id: 'l-or', slug: 'orphan', displayName: 'Orphan', parentSlug: 'archived-parent' }),
      ],
    });

  it('lists the labels without system ones, with nesting, colour dots and the IMAP marker', async () => {
    stubRoutes({ [`GET ${LABELS}`]: listing() });
    await mountSection();
    expect(rowTexts()).toEqual([
      ['work', 'Work', 'top level', true],
      ['clients', 'Clients', 'nested under Work', false],
      ['orphan', 'Orphan', 'nested under archived-parent', true],
    ]);
    const dots = view.findAll('[data-testid="label-dot"]').map((dot) => (dot.element as HTMLElement).style.backgroundColor);
    expect(dots[1]).toBe('#4285f4');
    await view.find('[data-testid="new-label"]').trigger('click');
    expect(optionTexts('#new-label-parent')).toEqual(['Top level', 'Work', 'Clients', 'Orphan']);
  });

  it('shows a list that cannot be read as a failure with Retry, not as "No labels yet"', async () => {
    let calls = 0;
    stubRoutes({ [`GET ${LABELS}`]: () => (++calls === 1 ? refused('Mailbox unavailable', 500) : listing()) });
    await mountSection();
    expect(view.find('[data-testid="labels-empty"]').exists()).toBe(false);
    expect(view.find('[data-testid="load-failed-reason"]').text()).toBe('Mailbox unavailable');
    await view.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(rowTexts().map(([slug]) => slug)).toContain('work');
  });

  it.each([
    ['the mailbox has only system labels', ok({ labels: [service({ system: true })] })],
  ])('shows the empty state when %s, and its button opens the form', async (_case, reply) => {
    stubRoutes({ [`GET ${LABELS}`]: reply });
    await mountSection();
    expect(view.find('[data-testid="labels-empty"]').text()).toContain('No labels yet');
    await view.find('[data-testid="create-first-label"]').trigger('click');
    expect(view.find('[data-testid="new-label-form"]').exists()).toBe(true);
    expect(view.find('[data-testid="labels-empty"]').exists()).toBe(false);
    expect((view.find('#new-label-color').element as HTMLInputElement).value).toBe('#4285f4');
  });

  it('asks nothing of the service without a mailbox and lists a new label locally', async () => {
    const stub = stubRoutes({});
    await mountSection('');
    await view.find('[data-testid="create-first-label"]').trigger('click');
    await view.find('#new-label-name').setValue('Side Project');
    await view.find('[data-testid="new-label-form"]').trigger('submit');
    await flushPromises();
    expect(rowTexts()).toEqual([['side-project', 'Side Project', 'top level', true]]);
    await view.find('[data-testid="label-remove"]').trigger('click');
    await flushPromises();
    expect(stub.calls).toEqual([]);
  });

  it('creates a nested label with the typed name and appends the service’s record', async () => {
    const stub = stubRoutes({
      [`GET ${LABELS}`]: listing(),
      [`POST ${LABELS}`]: ok({ label: service({ _id: 'l-new', slug: 'acme', displayName: 'Acme', parentSlug: 'clients', color: { bg: '#00ff00' } }) }),
    });
    await mountSection();
    await view.find('[data-testid="new-label"]').trigger('click');
    await view.find('#new-label-name').setValue(' Acme ');
    await view.find('#new-label-parent').setValue('clients');
    await view.find('#new-label-color').setValue('#00ff00');
    await view.find('[data-testid="new-label-form"]').trigger('submit');
    await flushPromises();
    expect(stub.calls.at(-1)).toEqual({
      method: 'POST',
      path: LABELS,
      body: { displayName: ' Acme ', color: '#00ff00', parentSlug: 'clients', visibility: 'show', showInImap: true, showInMessageList: true },
    });
    expect(rowTexts().at(-1)).toEqual(['acme', 'Acme', 'nested under Clients', true]);
    expect(view.find('[data-testid="new-label-form"]').exists()).toBe(false);
  });

  it('lists no refused label, keeps the form as typed and says why', async () => {
    const stub = stubRoutes({ [`GET ${LABELS}`]: ok({ labels: [] }), [`POST ${LABELS}`]: refused('A label with this name already exists', 409) });
    await mountSection();
    await view.find('[data-testid="create-first-label"]').trigger('click');
    await view.find('#new-label-name').setValue('Client Work');
    await view.find('[data-testid="new-label-create"]').trigger('submit');
    await flushPromises();
    expect(stub.calls.at(-1)?.body).toMatchObject({ displayName: 'Client Work', parentSlug: null });
    expect(rowTexts()).toEqual([]);
    expect((view.find('#new-label-name').element as HTMLInputElement).value).toBe('Client Work');
    expect(errorToasts()).toEqual([['Couldn\'t create the label', 'A label with this name already exists']]);
  });

  it('does nothing for an empty name and keeps the form open', async () => {
    const stub = stubRoutes({ [`GET ${LABELS}`]: ok({ labels: [] }) });
    await mountSection();
    await view.find('[data-testid="create-first-label"]').trigger('click');
    await view.find('[data-testid="new-label-form"]').trigger('submit');
    await flushPromises();
    expect(stub.calls.map((call) => call.method)).toEqual(['GET']);
    expect(view.find('[data-testid="new-label-form"]').exists()).toBe(true);
  });

  it.each([
    ['accepted', ok({ label: service() }), ['clients', 'Customers', 'top level', true], false, []],
    ['refused', refused('A label cannot be nested below itself'), ['clients', 'Clients', 'nested under Work', false], true, [['Couldn\'t save the label', 'A label cannot be nested below itself']]],
  ])('sends an edit moved to the top level; when the service has %s it the row shows that', async (_case, reply, shown, formOpen, toasts) => {
    const stub = stubRoutes({ [`GET ${LABELS}`]: listing(), [`PUT ${LABELS}/l-cl`]: reply });
    await mountSection();
    await view.findAll('[data-testid="label-edit"]')[1].trigger('click');
    expect(optionTexts('#edit-label-parent')).toEqual(['Top level', 'Work', 'Orphan']);
    expect((view.find('#edit-label-parent').element as HTMLSelectElement).value).toBe('work');
    await view.find('#edit-label-name').setValue('Customers');
    await view.find('#edit-label-parent').setValue('');
    await view.find('#edit-label-imap').setValue(true);
    await view.find('[data-testid="edit-label-form"]').trigger('submit');
    await flushPromises();
    expect(stub.calls.at(-1)).toEqual({
      method: 'PUT',
      path: `${LABELS}/l-cl`,
      body: { displayName: 'Customers', color: '', parentSlug: null, visibility: 'show', showInImap: true },
    });
    expect(rowTexts()[1]).toEqual(shown);
    expect(view.find('[data-testid="edit-label-form"]').exists()).toBe(formOpen);
    expect(errorToasts()).toEqual(toasts);
  });

  it('closes an edit without sending it', async () => {
    const stub = stubRoutes({ [`GET ${LABELS}`]: listing() });
    await mountSection();
    await view.findAll('[data-testid="label-edit"]')[0].trigger('click');
    await view.find('#edit-label-name').setValue('Changed');
    await view.find('[data-testid="edit-label-close"]').trigger('click');
    expect(stub.calls).toHaveLength(1);
    expect(rowTexts()[0][1]).toBe('Work');
  });

  it('removes a row without asking once the service has, busy until it answers, and keeps it when the service refuses', async () => {
    const stub = stubRoutes({
      [`GET ${LABELS}`]: listing(),
      [`DELETE ${LABELS}/l-cl`]: refused('You may not manage labels in this mailbox', 403),
      [`DELETE ${LABELS}/l-or`]: ok({ _id: 'l-or' }),
    });
    await mountSection();
    await view.findAll('[data-testid="label-remove"]')[2].trigger('click');
    await view.findAll('[data-testid="label-remove"]')[1].trigger('click');
    // Nothing is claimed before the answers: both rows stay, busy, and a second press sends nothing.
    const busyRows = () => view.findAll('[data-label-row][aria-busy="true"]').map((row) => row.attributes('data-label-row'));
    expect(rowTexts().map((entry) => entry[0])).toEqual(['work', 'clients', 'orphan']);
    expect(busyRows()).toEqual(['clients', 'orphan']);
    await view.findAll('[data-testid="label-remove"]')[2].trigger('click');
    await flushPromises();
    expect(busyRows()).toEqual([]);
    expect(stub.calls.slice(1).map((call) => `${call.method} ${call.path}`)).toEqual([`DELETE ${LABELS}/l-or`, `DELETE ${LABELS}/l-cl`]);
    expect(rowTexts().map((entry) => entry[0])).toEqual(['work', 'clients']);
    expect(errorToasts()).toEqual([['Couldn\'t remove the label', 'You may not manage labels in this mailbox']]);
  });
});
