// The password change form's rules and its one request.
import { getApiOrigin, HttpClient } from '@/api';
import type { Translate } from '@/i18n/format';

export const MIN_PASSWORD_LENGTH = 8;

export interface PasswordFields {
  currentPassword: string;
  newPassword: string;
  confirmPassword: string;
}

/** The first rule that fails, in the order the form checks them; empty when none does. */
export function passwordMessage({ currentPassword, newPassword, confirmPassword }: PasswordFields, t: Translate): string {
  if (newPassword === '' && confirmPassword === '') return '';
  if (newPassword !== '' && newPassword.length < MIN_PASSWORD_LENGTH) return t('settings.passwordTooShort');
  if (newPassword !== '' && confirmPassword !== '' && newPassword !== confirmPassword) return t('settings.passwordMismatch');
  if (currentPassword !== '' && currentPassword === newPassword) return t('settings.passwordUnchanged');
  return '';
}

export function passwordFormValid({ currentPassword, newPassword, confirmPassword }: PasswordFields): boolean {
  return (
    currentPassword !== '' &&
    newPassword.length >= MIN_PASSWORD_LENGTH &&
    confirmPassword === newPassword &&
    currentPassword !== newPassword
  );
}

// A client of its own on the same origin: the same token, time-out and error model as the
// mail service's other calls.
let client: HttpClient | null = null;

export async function changePassword(currentPassword: string, newPassword: string): Promise<void> {
  client ??= new HttpClient(getApiOrigin());
  await client.post('/api/mail/auth/change-password', { currentPassword, newPassword });
}
