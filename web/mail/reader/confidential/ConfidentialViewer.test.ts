// @vitest-environment jsdom
import { i18n } from '@/i18n';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { h } from 'vue';
import { RouterView, createMemoryHistory } from 'vue-router';
import { createAppRouter } from '@/app/routes';
import { ApiError } from '@/api';
import ConfidentialViewer from './ConfidentialViewer.vue';
import { confidentialFrameDocument, formatExpiry, useConfidentialViewer, type ConfidentialViewerMessage } from './confidential-viewer';

const api = vi.hoisted(() => ({ getConfidential: vi.fn() }));
vi.mock('@/api', async (original) => ({ ...(await original<typeof import('@/api')>()), mailApi: api }));

const MESSAGE: ConfidentialViewerMessage = {
  sender: { displayName: 'Ann Lee', address: 'ann@x.test' },
  subject: 'Plans',
  bodyHtml: '',
  bodyText: 'Line one\nLine two',
  expiresAt: '2026-03-09T09:00:00.000Z',
  viewCount: 2,
};

/** A failure shaped as the request layer raises it for this fetch. */
function failure(status: number, message: string, data?: Record<string, unknown>): ApiError {
  const error = new ApiError(message, status);
  error.data = { success: false, message, ...(data ? { data } : {}) };
  return error;
}
const passcodeReply = (message: string) => failure(401, message, { passcodeRequired: true });

describe('loading a confidential message', () => {
  it.each([
    // name, reply, typed passcode, required flag, error, message shown
    ['success', MESSAGE, '', false, '', true],
    ['passcode asked, none typed: prompt without error', passcodeReply('Passcode required'), '', true, '', false],
    ['passcode asked, wrong one typed', passcodeReply('Invalid passcode'), 'nope', true, 'Invalid passcode', false],
    ['401 without passcodeRequired is an error', failure(401, 'Invalid token'), '', false, 'Invalid token', false],
    ['expired link shows the service message', failure(410, 'This message has expired'), '', false, 'This message has expired', false],
    ['a failure without text', new Error(''), '', false, 'Unable to load message', false],
  ])('%s', async (_name, reply, typed, required, error, shown) => {
    const fetch = vi.fn(async () => {
      if (reply instanceof Error) throw reply;
      return reply;
    });
    const viewer = useConfidentialViewer('tok', fetch);
    viewer.passcode.value = typed;
    await viewer.start();
    expect(fetch).toHaveBeenCalledWith(...(typed ? ['tok', typed] : ['tok']));
    expect([viewer.passcodeRequired.value, viewer.error.value, Boolean(viewer.message.value), viewer.loading.value]).toEqual([required, error, shown, false]);
  });

  it('without a token shows "Missing token" and asks nothing', async () => {
    const fetch = vi.fn();
    const viewer = useConfidentialViewer('', fetch);
    await viewer.start();
    expect(viewer.error.value).toBe('Missing token');
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('the frame document', () => {
  it('is a whole document that opens links in a new window and never carries scripts', () => {
    const doc = confidentialFrameDocument('<p onclick="x()">Hi <a href="javascript:alert(1)">a</a><script>alert(1)</script></p>', false).srcdoc;
    expect(doc.startsWith('<html><head><base target="_blank"><style>')).toBe(true);
    expect(doc).toContain('font-size:14px;color:#1f2937;margin:0;padding:4px;word-break:break-word;');
    expect(doc).not.toMatch(/<script|onclick|javascript:/i);
    expect(doc).toContain('Hi ');
  });

  it('blocks remote images until they are allowed', () => {
    const html = '<img src="https://tracker.test/p.gif">';
    const blocked = confidentialFrameDocument(html, false);
    expect(blocked.srcdoc).not.toContain(' src="https://tracker.test/p.gif"');
    expect(blocked.srcdoc).toContain('data-blocked-src="https://tracker.test/p.gif"');
    expect(blocked.blocked).toBe(true);
    const allowed = confidentialFrameDocument(html, true);
    expect(allowed.srcdoc).toContain('<img src="https://tracker.test/p.gif">');
    expect(allowed.blocked).toBe(false);
  });

  it.each([['not a date'], ['']])('an expiry it cannot read shows unchanged: %j', (value) => {
    expect(formatExpiry(value)).toBe(value);
  });
});

describe('the page', () => {
  let wrapper: VueWrapper | undefined;
  afterEach(() => {
    wrapper?.unmount();
    api.getConfidential.mockReset();
  });

  async function open(path: string): Promise<VueWrapper> {
    const page = async () => ConfidentialViewer;
    const router = createAppRouter(createMemoryHistory(), { login: page, webmail: page, confidentialViewer: page });
    await router.push(path);
    wrapper = mount({ render: () => h(RouterView) }, { global: { plugins: [router, i18n] }, attachTo: document.body });
    await flushPromises();
    return wrapper;
  }

  it('unlocks with the passcode; Unlock stays disabled while the field is empty', async () => {
    api.getConfidential.mockRejectedValueOnce(passcodeReply('Passcode required')).mockResolvedValueOnce({ ...MESSAGE, bodyHtml: '<p>Secret</p>' });
    const page = await open('/confidential/tok1');
    expect(api.getConfidential).toHaveBeenCalledWith('tok1');
    const button = page.get('button[type="submit"]');
    expect(button.attributes('disabled')).toBeDefined();
    expect(page.find('[data-passcode-error]').exists()).toBe(false);
    await page.get('#confidential-passcode-input').setValue('1234');
    expect(button.attributes('disabled')).toBeUndefined();
    await page.get('form').trigger('submit');
    await flushPromises();
    expect(api.getConfidential).toHaveBeenLastCalledWith('tok1', '1234');
    const frame = page.get('iframe');
    expect(frame.attributes('sandbox')).toBe('allow-popups allow-popups-to-escape-sandbox');
    expect(frame.attributes('referrerpolicy')).toBe('no-referrer');
    expect(frame.attributes('srcdoc')).toContain('<p>Secret</p>');
    expect(page.get('[data-sender]').text()).toBe('Ann Lee <ann@x.test>');
  });

  it('shows the plain text with its line breaks and a sender without a name by address', async () => {
    api.getConfidential.mockResolvedValueOnce({ ...MESSAGE, sender: { displayName: '', address: 'ann@x.test' } });
    const page = await open('/confidential/tok2');
    expect(page.get('[data-sender]').text()).toBe('ann@x.test');
    expect(page.get('[data-body-text]').element.textContent).toBe('Line one\nLine two');
    expect(page.get('[data-body-text]').classes()).toContain('whitespace-pre-wrap');
    expect(page.get('[data-footer]').text()).toMatch(/^Expires .+ · Viewed 2 times$/);
  });

  it('"/confidential/" alone shows "Missing token" and makes no request', async () => {
    const page = await open('/confidential/');
    expect(page.get('[data-state="error"]').text()).toBe('Missing token');
    expect(api.getConfidential).not.toHaveBeenCalled();
  });
});
