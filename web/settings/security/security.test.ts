import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { json, stubFetch } from '@/api/fetch-stub';
import { i18n, translatorFor } from '@/i18n';
import { useToast } from '@/ui/toast';
import { passwordFormValid, passwordMessage } from './password-form';
import SecurityView from './SecurityView.vue';

const toast = useToast();

describe('password rules', () => {
  it.each([
    ['', '', '', '', false],
    ['old-secret', 'abc', '', 'Password must be at least 8 characters.', false],
    ['old-secret', 'abcdefgh', 'abcdefgX', 'New passwords do not match.', false],
    ['abcdefgh', 'abcdefgh', 'abcdefgh', 'New password must differ from current.', false],
    ['old-secret', 'abcdefgh', '', '', false],
    ['', 'abcdefgh', 'abcdefgh', '', false],
    ['old-secret', 'abcdefgh', 'abcdefgh', '', true],
    // Length is checked before the match.
    ['old-secret', 'short', 'other', 'Password must be at least 8 characters.', false],
  ])('current %j, new %j, confirmation %j: %j', (currentPassword, newPassword, confirmPassword, message, valid) => {
    const fields = { currentPassword, newPassword, confirmPassword };
    expect(passwordMessage(fields, translatorFor('en'))).toBe(message);
    expect(passwordFormValid(fields)).toBe(valid);
  });
});

async function fill(view: ReturnType<typeof mount>, current: string, next: string, confirm: string) {
  await view.find('#settings-current-password').setValue(current);
  await view.find('#settings-new-password').setValue(next);
  await view.find('#settings-confirm-password').setValue(confirm);
}

const values = (view: ReturnType<typeof mount>) =>
  ['#settings-current-password', '#settings-new-password', '#settings-confirm-password'].map(
    (selector) => (view.find(selector).element as HTMLInputElement).value,
  );

beforeEach(() => {
  toast.clear();
  localStorage.setItem('auth_token', 'tok-1');
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('the security section', () => {
  it('sends the change with the bearer token, reports it and empties the form', async () => {
    const stub = stubFetch(json({ success: true, message: 'Password changed' }));
    const view = mount(SecurityView, { global: { plugins: [i18n] } });
    const button = view.find('[data-testid="update-password"]');
    expect(button.attributes('disabled')).toBeDefined();
    await fill(view, 'old-secret', 'new-secret-1', 'new-secret-1');
    expect(button.attributes('disabled')).toBeUndefined();
    await view.find('form').trigger('submit');
    expect(button.text()).toBe('Saving…');
    await flushPromises();
    expect(stub.requests).toHaveLength(1);
    expect(stub.requests[0]).toMatchObject({ url: 'http://127.0.0.1:8787/api/mail/auth/change-password', method: 'POST' });
    expect(stub.requests[0].headers.Authorization).toBe('Bearer tok-1');
    expect(JSON.parse(String(stub.requests[0].body))).toEqual({ currentPassword: 'old-secret', newPassword: 'new-secret-1' });
    expect(toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message])).toEqual([
      ['success', 'Password updated', 'Use your new password next time you sign in.'],
    ]);
    expect(values(view)).toEqual(['', '', '']);
  });

  it('keeps the entries after a refusal and shows the service’s reason', async () => {
    stubFetch(json({ success: false, error: { message: 'Current password is incorrect' } }, 400));
    const view = mount(SecurityView, { global: { plugins: [i18n] } });
    await fill(view, 'wrong-one', 'new-secret-1', 'new-secret-1');
    await view.find('form').trigger('submit');
    await flushPromises();
    expect(toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message])).toEqual([
      ['error', 'Password change failed', 'Current password is incorrect'],
    ]);
    expect(values(view)).toEqual(['wrong-one', 'new-secret-1', 'new-secret-1']);
    expect(view.find('[data-testid="update-password"]').attributes('disabled')).toBeUndefined();
  });

  it('shows the first failing rule and sends nothing for an invalid form', async () => {
    const stub = stubFetch(json({ success: true }));
    const view = mount(SecurityView, { global: { plugins: [i18n] } });
    await fill(view, 'abcdefgh', 'abcdefgh', 'abcdefgh');
    expect(view.find('[data-testid="password-message"]').text()).toBe('New password must differ from current.');
    await view.find('form').trigger('submit');
    await flushPromises();
    expect(stub.requests).toHaveLength(0);
  });

  it('shows and masks each field on its own', async () => {
    const view = mount(SecurityView, { global: { plugins: [i18n] } });
    const toggle = view.find('[data-testid="settings-new-password-visibility"]');
    expect(toggle.attributes('aria-label')).toBe('Show password');
    await toggle.trigger('click');
    expect(view.find('#settings-new-password').attributes('type')).toBe('text');
    expect(view.find('#settings-current-password').attributes('type')).toBe('password');
    expect(toggle.attributes('aria-label')).toBe('Hide password');
  });
});
