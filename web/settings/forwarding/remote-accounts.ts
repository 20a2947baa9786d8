// External mailboxes fetched into this one. The password is write-only: the service never
// returns it, the form holds it only until the form is saved or closed, and it is sent only
// when the user typed one.
import type { Translate } from '@/i18n/format';

export type RemoteProtocol = 'pop3' | 'imap';
export type RemoteSecurity = 'ssl' | 'tls' | 'none';

export interface RemoteAccount {
  id: string;
  name: string;
  email: string;
  host: string;
  port: number;
  protocol: RemoteProtocol;
  security: RemoteSecurity;
  username: string;
  leaveOnServer: boolean;
  applyLabelSlug: string;
  skipInbox: boolean;
  enabled: boolean;
  lastPollAt?: string;
  lastPollStatus?: string;
  lastError?: string;
}

/** What the form edits: the account's fields and a password that is never filled from the service. */
export interface RemoteAccountForm {
  name: string;
  email: string;
  host: string;
  port: number | null;
  protocol: RemoteProtocol;
  security: RemoteSecurity;
  username: string;
  password: string;
  leaveOnServer: boolean;
  applyLabelSlug: string;
  skipInbox: boolean;
  enabled: boolean;
}

export const DEFAULT_PORT = 995;

/** Protocol and security names are the same in every language; the rest comes from the catalogue. */
export const PROTOCOL_CHOICES: readonly { value: RemoteProtocol; name?: string; labelKey?: string }[] = [
  { value: 'pop3', name: 'POP3' },
  { value: 'imap', labelKey: 'remote.imapComingSoon' },
];

export const SECURITY_CHOICES: readonly { value: RemoteSecurity; name?: string; labelKey?: string }[] = [
  { value: 'ssl', name: 'SSL' },
  { value: 'tls', name: 'STARTTLS' },
  { value: 'none', labelKey: 'remote.securityNone' },
];

export function emptyRemoteForm(): RemoteAccountForm {
  return {
    name: '',
    email: '',
    host: '',
    port: DEFAULT_PORT,
    protocol: 'pop3',
    security: 'ssl',
    username: '',
    password: '',
    leaveOnServer: true,
    applyLabelSlug: '',
    skipInbox: false,
    enabled: true,
  };
}

export function formFromAccount(account: RemoteAccount): RemoteAccountForm {
  const defaults = emptyRemoteForm();
  return {
    name: account.name ?? '',
    email: account.email ?? '',
    host: account.host ?? '',
    port: typeof account.port === 'number' ? account.port : DEFAULT_PORT,
    protocol: account.protocol ?? defaults.protocol,
    security: account.security ?? defaults.security,
    username: account.username ?? '',
    password: '',
    leaveOnServer: account.leaveOnServer ?? defaults.leaveOnServer,
    applyLabelSlug: account.applyLabelSlug ?? '',
    skipInbox: account.skipInbox ?? defaults.skipInbox,
    enabled: account.enabled ?? defaults.enabled,
  };
}

/** The port typed: a number as it stands; a text that is no number, and 0, fall back to the POP3S port. */
export function parsePort(text: string): number {
  const value = Number(text);
  return Number.isNaN(value) || value === 0 ? DEFAULT_PORT : value;
}

/** The first thing wrong with the form, or null. A password is needed only for a new account. */
export function remoteFormError(form: RemoteAccountForm, adding: boolean, t: Translate): string | null {
  if (!form.name.trim()) return t('remote.nameRequired');
  if (!form.email.trim()) return t('remote.emailRequired');
  if (!form.host.trim()) return t('remote.hostRequired');
  if (form.port === null || !(form.port > 0)) return t('remote.portInvalid');
  if (!form.username.trim()) return t('remote.usernameRequired');
  if (adding && !form.password) return t('remote.passwordRequired');
  return null;
}

export type RemoteAccountBody = Omit<RemoteAccountForm, 'password' | 'port'> & { port: number; password?: string };

/** The request body; `password` only when one was typed, so an edit keeps the stored one. */
export function remoteAccountBody(form: RemoteAccountForm): RemoteAccountBody {
  const body: RemoteAccountBody = {
    name: form.name.trim(),
    email: form.email.trim(),
    host: form.host.trim(),
    port: Number(form.port),
    protocol: form.protocol,
    security: form.security,
    username: form.username.trim(),
    leaveOnServer: form.leaveOnServer,
    applyLabelSlug: form.applyLabelSlug.trim(),
    skipInbox: form.skipInbox,
    enabled: form.enabled,
  };
  if (form.password) body.password = form.password;
  return body;
}

/** "name@host via POP3 pop.host:995" */
export function accountRoute(account: RemoteAccount, t: Translate): string {
  const protocol = String(account.protocol ?? '').toUpperCase();
  return t('remote.route', { email: account.email, protocol, host: account.host, port: account.port });
}
