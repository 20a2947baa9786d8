import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import { ok, refused, stubRoutes } from '../route-stub';
import WebmailBlocklist from './WebmailBlocklist.vue';

const MB = 'mbx0001';
const BLOCKLIST = `/api/mail/mailboxes/${MB}/blocklist`;
const toast = useToast();
let view: VueWrapper;

const listing = ok({
  blockedEmails: [{ _id: 'b1', value: 'spammer@junk.example', email: 'spammer@junk.example' }, { address: 'old@x.test' }],
  blockedDomains: [{ _id: 'b2', domain: 'adverts.example' }],
});

const mountList = async () => {
  view = mount(WebmailBlocklist, { props: { mailboxId: MB }, global: { plugins: [i18n] } });
  await flushPromises();
};
const shown = (testid: string) => view.findAll(`[data-testid="${testid}"] [data-testid="blocked-text"]`).map((entry) => entry.text());
const toastLines = () => toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message ?? '']);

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

describe('the block list', () => {
  it('shows addresses and domains apart, domains as patterns; entries without id cannot be unblocked', async () => {
    stubRoutes({ [`GET ${BLOCKLIST}`]: listing });
    await mountList();
    expect(shown('blocked-emails')).toEqual(['spammer@junk.example', 'old@x.test']);
    expect(shown('blocked-domains')).toEqual(['*@adverts.example']);
    expect(view.findAll('[data-testid="blocked-email"]').map((row) => row.find('[data-testid="unblock"]').exists())).toEqual([true, false]);
  });

  it('shows lists that cannot be read as failed, with the reason and Retry, never as empty', async () => {
    const routes = { [`GET ${BLOCKLIST}`]: refused('down', 500) };
    stubRoutes(routes);
    await mountList();
    expect(view.find('[data-testid="emails-empty"]').exists()).toBe(false);
    expect(view.find('[data-testid="domains-empty"]').exists()).toBe(false);
    expect(view.find('[data-testid="load-failed-reason"]').text()).toBe('down');
    routes[`GET ${BLOCKLIST}`] = listing;
    await view.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(shown('blocked-emails')).toEqual(['spammer@junk.example', 'old@x.test']);
    expect(shown('blocked-domains')).toEqual(['*@adverts.example']);
  });

  it.each([
    ['email', 'block-email-input', 'add-email', 'pest@x.test', ['success', 'Blocked', 'pest@x.test']],
    ['domain', 'block-domain-input', 'add-domain', 'ads.test', ['success', 'Domain blocked', '*@ads.test']],
  ])('blocks an %s as typed, empties the field and reads the list again', async (blockType, input, button, value, line) => {
    const stub = stubRoutes({ [`GET ${BLOCKLIST}`]: listing, [`POST ${BLOCKLIST}`]: ok({ block: { _id: 'b9' } }) });
    await mountList();
    expect(view.find(`[data-testid="${button}"]`).attributes('disabled')).toBeDefined();
    await view.find(`[data-testid="${input}"]`).setValue(value);
    expect(view.find(`[data-testid="${button}"]`).attributes('disabled')).toBeUndefined();
    await view.find(`[data-testid="${blockType === 'email' ? 'block-emails' : 'block-domains'}"] form`).trigger('submit');
    await flushPromises();
    expect(stub.calls.filter((call) => call.method === 'POST').map((call) => call.body)).toEqual([{ blockType, value }]);
    expect(toastLines()).toEqual([line]);
    expect((view.find(`[data-testid="${input}"]`).element as HTMLInputElement).value).toBe('');
    expect(stub.calls.filter((call) => call.method === 'GET')).toHaveLength(2);
  });

  it('reports a refused block and keeps the text', async () => {
    stubRoutes({ [`GET ${BLOCKLIST}`]: listing, [`POST ${BLOCKLIST}`]: refused('Invalid domain: nope') });
    await mountList();
    await view.find('[data-testid="block-domain-input"]').setValue('nope');
    await view.find('[data-testid="block-domains"] form').trigger('submit');
    await flushPromises();
    expect(toastLines()).toEqual([['error', 'Block failed', 'Invalid domain: nope']]);
    expect((view.find('[data-testid="block-domain-input"]').element as HTMLInputElement).value).toBe('nope');
  });

  it('unblocks with the entry’s value in the toast; a refusal is reported', async () => {
    stubRoutes({ [`GET ${BLOCKLIST}`]: listing, 'DELETE /api/mail/blocklist/b1': ok({ _id: 'b1' }), 'DELETE /api/mail/blocklist/b2': refused('Block not found', 404) });
    await mountList();
    await view.find('[data-testid="blocked-email"] [data-testid="unblock"]').trigger('click');
    await flushPromises();
    await view.find('[data-testid="blocked-domain"] [data-testid="unblock"]').trigger('click');
    await flushPromises();
    expect(toastLines()).toEqual([
      ['success', 'Unblocked', 'spammer@junk.example'],
      ['error', 'Unblock failed', 'Block not found'],
    ]);
  });
});
