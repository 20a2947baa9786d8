import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import { ok, refused, stubRoutes } from '../route-stub';
import WebmailFilters from './WebmailFilters.vue';

const MB = 'mbx0001';
const FILTERS = `/api/mail/mailboxes/${MB}/filters`;
const toast = useToast();
let view: VueWrapper;

const stored = [
  { _id: 'f1', conditions: [{ field: 'from', operator: 'contains', value: 'newsletter' }], actions: [{ type: 'move', value: 'Archive' }] },
  { _id: 'f2', field: 'subject', operator: 'contains', value: 'Invoice', action: 'label', actionValue: 'finance' },
  { field: 'to', operator: 'equals', value: 'me@x.test', action: 'star', actionValue: 'stale' },
];

const mountFilters = async () => {
  view = mount(WebmailFilters, { props: { mailboxId: MB }, global: { plugins: [i18n] } });
  await flushPromises();
};
const rows = () => view.findAll('[data-testid="filter-row"]').map((row) => [row.find('[data-testid="filter-if"]').text(), row.find('[data-testid="filter-then"]').text()]);
const toastLines = () => toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message ?? '']);
const select = (testid: string) => view.find(`[data-testid="${testid}"]`);

beforeEach(() => {
  toast.clear();
  localStorage.setItem('auth_token', 'tok-1');
});
afterEach(() => {
  view?.unmount();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('the simple filters editor', () => {
  it('lists older filters and wizard rules in words; only rules with an id can go', async () => {
    stubRoutes({ [`GET ${FILTERS}`]: ok({ filters: stored }) });
    await mountFilters();
    expect(rows()).toEqual([
      ['If from: newsletter', '→ skip the inbox'],
      ['If subject contains "Invoice"', '→ label finance'],
      ['If to equals "me@x.test"', '→ star'],
    ]);
    expect(view.findAll('[data-testid="filter-row"]').map((row) => row.find('[data-testid="delete-filter"]').exists())).toEqual([true, true, false]);
  });

  it('says every word of an older filter in German, and keeps what it does not know as stored', async () => {
    i18n.global.locale.value = 'de';
    try {
      const older = [
        ...stored.slice(1),
        { _id: 'f3', field: 'from', operator: 'ends_with', value: '@shop.test', action: 'move', actionValue: 'Einkauf' },
        { _id: 'f4', field: 'cc', operator: 'matches', value: 'x', action: 'forward', actionValue: 'a@b.test' },
      ];
      stubRoutes({ [`GET ${FILTERS}`]: ok({ filters: older }) });
      await mountFilters();
      expect(rows()).toEqual([
        ['Wenn Betreff enthält „Invoice“', '→ Label finance vergeben'],
        ['Wenn An ist gleich „me@x.test“', '→ mit Stern markieren'],
        ['Wenn Von endet mit „@shop.test“', '→ nach Einkauf verschieben'],
        ['Wenn cc matches „x“', '→ forward a@b.test'],
      ]);
    } finally {
      i18n.global.locale.value = 'en';
    }
  });

  it('shows a list that cannot be read as failed, with the reason and Retry, never as empty', async () => {
    const routes = { [`GET ${FILTERS}`]: refused('down', 500) };
    stubRoutes(routes);
    await mountFilters();
    expect(view.find('[data-testid="no-filters"]').exists()).toBe(false);
    expect(view.find('[data-testid="load-failed-reason"]').text()).toBe('down');
    expect(toastLines()).toEqual([]);
    routes[`GET ${FILTERS}`] = ok({ filters: stored });
    await view.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(rows()).toHaveLength(stored.length);
    expect(view.find('[data-testid="load-failed"]').exists()).toBe(false);
  });

  it.each([
    ['move', 'Folder name'],
    ['label', 'Label name'],
    ['star', null],
    ['mark_read', null],
    ['delete', null],
  ])('the action %s asks for %j', async (action, placeholder) => {
    stubRoutes({ [`GET ${FILTERS}`]: ok({ filters: [] }) });
    await mountFilters();
    await select('filter-action').setValue(action);
    const field = select('filter-action-value');
    expect(field.exists() ? field.attributes('placeholder') : null).toBe(placeholder);
  });

  it('saves the whole form, keeps field, operator and action for the next one and reads the list again', async () => {
    let listing: unknown[] = [];
    const stub = stubRoutes({
      [`GET ${FILTERS}`]: () => new Response(JSON.stringify({ success: true, data: { filters: listing } })),
      [`POST ${FILTERS}`]: (request) => {
        listing = [{ _id: 'f9', ...JSON.parse(String(request.body)) }];
        return new Response(JSON.stringify({ success: true, data: { filter: listing[0] } }));
      },
    });
    await mountFilters();
    expect(select('save-filter').attributes('disabled')).toBeDefined();
    await select('filter-field').setValue('subject');
    await select('filter-operator').setValue('starts_with');
    await select('filter-value').setValue(' Re: ');
    await select('filter-action').setValue('label');
    await select('filter-action-value').setValue('work');
    await view.find('form').trigger('submit');
    await flushPromises();
    expect(stub.calls.filter((call) => call.method === 'POST').map((call) => call.body)).toEqual([
      { field: 'subject', operator: 'starts_with', value: ' Re: ', action: 'label', actionValue: 'work' },
    ]);
    expect(toastLines()).toEqual([['success', 'Filter created', 'subject starts with " Re: "']]);
    expect(rows()).toEqual([['If subject starts with " Re: "', '→ label work']]);
    expect([select('filter-field'), select('filter-operator'), select('filter-action'), select('filter-value'), select('filter-action-value')].map((field) => (field.element as HTMLInputElement).value)).toEqual([
      'subject',
      'starts_with',
      'label',
      '',
      '',
    ]);
    expect(stub.calls.filter((call) => call.method === 'GET')).toHaveLength(2);
  });

  it('reports a refused save and keeps the form', async () => {
    stubRoutes({ [`GET ${FILTERS}`]: ok({ filters: [] }), [`POST ${FILTERS}`]: refused('A rule needs a value to match') });
    await mountFilters();
    await select('filter-value').setValue('   ');
    await view.find('form').trigger('submit');
    await flushPromises();
    expect(toastLines()).toEqual([['error', 'Create filter failed', 'A rule needs a value to match']]);
    expect((select('filter-value').element as HTMLInputElement).value).toBe('   ');
  });

  it('deletes without asking and reads the list again; a refusal is reported', async () => {
    const stub = stubRoutes({
      [`GET ${FILTERS}`]: ok({ filters: stored }),
      'DELETE /api/mail/filters/f1': ok({ _id: 'f1' }),
      'DELETE /api/mail/filters/f2': refused('Filter not found', 404),
    });
    await mountFilters();
    await view.findAll('[data-testid="delete-filter"]')[0].trigger('click');
    await flushPromises();
    await view.findAll('[data-testid="delete-filter"]')[1].trigger('click');
    await flushPromises();
    expect(toastLines()).toEqual([
      ['success', 'Filter deleted', ''],
      ['error', 'Delete filter failed', 'Filter not found'],
    ]);
    expect(stub.calls.map((call) => `${call.method} ${call.path}`)).toEqual([
      `GET ${FILTERS}`,
      'DELETE /api/mail/filters/f1',
      `GET ${FILTERS}`,
      'DELETE /api/mail/filters/f2',
    ]);
  });
});
