import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { ApiError, mailApi } from '@/api';
import { i18n } from '@/i18n';
import { applyForwardingStatus, useForwarding, type ForwardingModel, type ForwardingStatus } from './forwarding-state';
import ForwardingView from './ForwardingView.vue';

const MB = 'mb-f';
const t = (key: string) => i18n.global.t(key);

function freshModel(): ForwardingModel {
  return {
    state: 'idle',
    activeAddress: '',
    activeDisposition: 'keep',
    verifiedAt: '',
    pendingAddress: '',
    requestForm: { address: '', disposition: 'keep' },
    code: '',
    errorText: '',
    loading: false,
    loadError: '',
    busy: false,
  };
}

describe('the forwarding state derived from the service', () => {
  it.each<[string, ForwardingStatus | null, Partial<ForwardingModel>]>([
    ['nothing at all', null, { state: 'idle' }],
    ['enabled without an address', { forwarding: { enabled: true, address: '' }, pending: [] }, { state: 'idle' }],
    ['switched off with an old address', { forwarding: { enabled: false, address: 'old@x.test' } }, { state: 'idle', activeAddress: '' }],
    [
      'enabled and verified',
      { forwarding: { enabled: true, address: 'me@x.test', disposition: 'archive', verifiedAt: '2026-03-01T10:00:00Z' }, pending: [] },
      { state: 'active', activeAddress: 'me@x.test', activeDisposition: 'archive', verifiedAt: '2026-03-01T10:00:00Z' },
    ],
    ['enabled without a disposition', { forwarding: { enabled: true, address: 'me@x.test' } }, { state: 'active', activeDisposition: 'keep' }],
    [
      'a pending request beside an enabled record without address',
      { forwarding: { enabled: true, address: '' }, pending: [{ address: 'new@x.test', disposition: 'mark_read' }, { address: 'b@x.test', disposition: 'delete' }] },
      { state: 'pending-verification', pendingAddress: 'new@x.test', requestForm: { address: '', disposition: 'mark_read' } },
    ],
  ])('%s', (_name, status, expected) => {
    const model = freshModel();
    applyForwardingStatus(model, status);
    expect(model).toMatchObject(expected);
  });
});

describe('forwarding operations', () => {
  beforeEach(() => vi.restoreAllMocks());

  it('sends the address trimmed and in lower case and moves to the pending state', async () => {
    const request = vi.spyOn(mailApi, 'requestForwardingVerification').mockResolvedValue({});
    const { model, sendCode } = useForwarding(() => MB, t);
    model.requestForm = { address: '  Me@Elsewhere.EXAMPLE ', disposition: 'archive' };
    model.code = 'stale';
    await sendCode();
    expect(request).toHaveBeenCalledWith(MB, { address: 'me@elsewhere.example', disposition: 'archive' });
    expect(model).toMatchObject({ state: 'pending-verification', pendingAddress: 'me@elsewhere.example', code: '', busy: false, errorText: '' });
  });

  it.each([
    ['a blank address', 'send', () => ({ requestForm: { address: '   ', disposition: 'keep' } }), 'Enter a forwarding address'],
    ['a code of blanks', 'verify', () => ({ state: 'pending-verification' as const, pendingAddress: 'a@x.test', code: '   ' }), 'Enter the verification code'],
  ] as const)('refuses %s without calling the service', async (_name, operation, start, text) => {
    const request = vi.spyOn(mailApi, 'requestForwardingVerification');
    const verify = vi.spyOn(mailApi, 'verifyForwardingCode');
    const forwarding = useForwarding(() => MB, t);
    Object.assign(forwarding.model, start());
    await (operation === 'send' ? forwarding.sendCode() : forwarding.verify());
    expect(forwarding.model.errorText).toBe(text);
    expect(request).not.toHaveBeenCalled();
    expect(verify).not.toHaveBeenCalled();
  });

  it.each([
    ['send', 'requestForwardingVerification', new ApiError('Invalid forwarding address', 400), 'Invalid forwarding address', 'idle'],
    ['send', 'requestForwardingVerification', new ApiError('', 500), 'Failed to send verification code', 'idle'],
    ['verify', 'verifyForwardingCode', new ApiError('Invalid verification code', 400), 'Invalid verification code', 'pending-verification'],
    ['verify', 'verifyForwardingCode', new ApiError('', 500), 'Invalid or expired code', 'pending-verification'],
    ['disable', 'disableForwarding', new ApiError('', 503), 'Failed to disable forwarding', 'active'],
  ] as const)('%s failing with %s… shows "%s" and keeps the state', async (operation, method, error, text, state) => {
    vi.spyOn(mailApi, method).mockRejectedValue(error);
    const forwarding = useForwarding(() => MB, t);
    Object.assign(forwarding.model, { state, pendingAddress: 'a@x.test', activeAddress: 'a@x.test', code: '123456' });
    forwarding.model.requestForm.address = 'a@x.test';
    await (operation === 'send' ? forwarding.sendCode() : operation === 'verify' ? forwarding.verify() : forwarding.disable());
    expect(forwarding.model).toMatchObject({ errorText: text, state, busy: false });
  });

  it('takes no second change while the first is unanswered', async () => {
    let answer: () => void = () => {};
    const request = vi.spyOn(mailApi, 'requestForwardingVerification').mockReturnValue(new Promise((resolve) => (answer = () => resolve({}))));
    const disable = vi.spyOn(mailApi, 'disableForwarding');
    const { model, sendCode, disable: turnOff } = useForwarding(() => MB, t);
    model.requestForm.address = 'me@elsewhere.example';
    const first = sendCode();
    expect(model.busy).toBe(true);
    await Promise.all([sendCode(), turnOff()]);
    expect(request).toHaveBeenCalledTimes(1);
    expect(disable).not.toHaveBeenCalled();
    answer();
    await first;
    expect(model).toMatchObject({ state: 'pending-verification', busy: false });
  });

  it('verifies with the pending address and the trimmed code, and takes the reply', async () => {
    const verify = vi.spyOn(mailApi, 'verifyForwardingCode').mockResolvedValue({
      forwarding: { enabled: true, address: 'a@x.test', verifiedAt: '2026-03-02T09:00:00Z' },
    });
    const { model, verify: run } = useForwarding(() => MB, t);
    Object.assign(model, { state: 'pending-verification', pendingAddress: 'a@x.test', code: ' 123456 ' });
    await run();
    expect(verify).toHaveBeenCalledWith(MB, { address: 'a@x.test', code: '123456' });
    expect(model).toMatchObject({ state: 'active', activeAddress: 'a@x.test', activeDisposition: 'keep', verifiedAt: '2026-03-02T09:00:00Z', code: '', pendingAddress: '' });
  });

  it.each([
    ['the service withdraws it', null, { state: 'idle', pendingAddress: '', code: '', errorText: '', requestForm: { address: '' } }],
    ['the service refuses', new ApiError('Forwarding is locked by your administrator', 403), { state: 'pending-verification', pendingAddress: 'a@x.test', code: '12', errorText: 'Forwarding is locked by your administrator' }],
    ['the failure has no words', new Error(''), { state: 'pending-verification', errorText: 'Failed to cancel the forwarding request' }],
  ])('cancelling a pending request when %s shows what the service holds', async (_case, failure, expected) => {
    const disable = vi.spyOn(mailApi, 'disableForwarding');
    if (failure) disable.mockRejectedValue(failure);
    else disable.mockResolvedValue({ message: 'Forwarding disabled' });
    const { model, cancelPending } = useForwarding(() => MB, t);
    Object.assign(model, { state: 'pending-verification', pendingAddress: 'a@x.test', code: '12' });
    model.requestForm.address = 'a@x.test';
    await cancelPending();
    expect(model).toMatchObject({ ...expected, busy: false });
  });

  it('keeps a failed load apart from "off", and loads nothing without a mailbox', async () => {
    const get = vi.spyOn(mailApi, 'getForwarding').mockRejectedValue(new ApiError('down', 503));
    const failing = useForwarding(() => MB, t);
    await failing.load();
    expect(failing.model).toMatchObject({ loading: false, loadError: 'down' });
    await useForwarding(() => '', t).load();
    expect(get).toHaveBeenCalledTimes(1);
  });
});

describe('the forwarding section', () => {
  beforeEach(() => {
    vi.restoreAllMocks();
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValue({ accounts: [] });
    vi.spyOn(mailApi, 'getVacation').mockResolvedValue({ vacation: {} });
  });
  afterEach(() => vi.restoreAllMocks());

  const mountView = () =>
    mount(ForwardingView, {
      props: { mailboxId: MB },
      global: { plugins: [i18n], stubs: { VacationMessageEditor: true } },
    });

  it('shows a failed load with Retry instead of "Forwarding is off", and the state once it loads', async () => {
    vi.spyOn(mailApi, 'getForwarding')
      .mockRejectedValueOnce(new ApiError('Service unavailable', 503))
      .mockResolvedValue({ forwarding: { enabled: true, address: 'me@x.test', disposition: 'keep' } });
    const view = mountView();
    await flushPromises();
    expect(view.find('[data-testid="forwarding"]').attributes('data-forwarding-state')).toBe('failed');
    expect(view.find('[data-testid="forwarding-idle"]').exists()).toBe(false);
    expect(view.find('[data-testid="load-failed-reason"]').text()).toBe('Service unavailable');
    await view.find('[data-testid="forwarding"] [data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="forwarding-address"]').text()).toBe('me@x.test');
  });

  it('shows the active forwarding with its short disposition name, and an unknown one as it is', async () => {
    vi.spyOn(mailApi, 'getForwarding').mockResolvedValueOnce({ forwarding: { enabled: true, address: 'me@x.test', disposition: 'mark_read' } });
    const view = mountView();
    await flushPromises();
    expect(view.find('[data-testid="forwarding-address"]').text()).toBe('me@x.test');
    expect(view.find('[data-testid="forwarding-disposition"]').text()).toBe('Disposition: Mark as read');

    vi.spyOn(mailApi, 'getForwarding').mockResolvedValueOnce({ forwarding: { enabled: true, address: 'me@x.test', disposition: 'bounce', verifiedAt: '2026-03-02T09:00:00Z' } });
    const other = mountView();
    await flushPromises();
    const line = other.find('[data-testid="forwarding-disposition"]').text();
    expect(line).toContain('Disposition: bounce · verified ');
    expect(line).toContain(new Date('2026-03-02T09:00:00Z').toLocaleString('en'));
  });

  it('goes from idle to pending with the typed address shown in lower case, and the verify button waits for a code', async () => {
    vi.spyOn(mailApi, 'getForwarding').mockResolvedValue({ forwarding: { enabled: false, address: '' }, pending: [] });
    vi.spyOn(mailApi, 'requestForwardingVerification').mockResolvedValue({});
    const view = mountView();
    await flushPromises();
    expect(view.find('[data-testid="forwarding-send"]').attributes('disabled')).toBeDefined();
    await view.find('#forwarding-address').setValue(' Boss@Example.ORG ');
    await view.find('#forwarding-disposition-delete').setValue(true);
    await view.find('[data-testid="forwarding-send"]').trigger('click');
    await flushPromises();
    expect(mailApi.requestForwardingVerification).toHaveBeenCalledWith(MB, { address: 'boss@example.org', disposition: 'delete' });
    expect(view.find('[data-testid="forwarding-pending-address"]').text()).toBe('boss@example.org');
    expect(view.find('[data-testid="forwarding-verify"]').attributes('disabled')).toBeDefined();
  });
});
