// The form that connects a mailbox of another provider for import into the active mailbox.

export type ProviderTile = 'velmora' | 'google' | 'microsoft' | 'other';
export type MailProtocol = 'imap' | 'pop3';
export type ConnectionSecurity = 'ssl' | 'tls' | 'none';

export interface ExternalAccountForm {
  name: string;
  email: string;
  host: string;
  port: number | string;
  protocol: MailProtocol;
  security: ConnectionSecurity;
  username: string;
  password: string;
}

export const DEFAULT_IMAP_PORT = 993;

export const GOOGLE_PRESET = { host: 'imap.gmail.com', port: DEFAULT_IMAP_PORT, protocol: 'imap', security: 'ssl' } as const;

/** Consumer mail domains whose IMAP host is well known. */
export const PRESET_IMAP_HOSTS: Readonly<Record<string, string>> = {
  'gmail.com': 'imap.gmail.com',
  'googlemail.com': 'imap.gmail.com',
  'yahoo.com': 'imap.mail.yahoo.com',
  'icloud.com': 'imap.mail.me.com',
  'me.com': 'imap.mail.me.com',
  'gmx.de': 'imap.gmx.net',
  'gmx.net': 'imap.gmx.net',
  'web.de': 'imap.web.de',
  'yandex.com': 'imap.yandex.com',
  'aol.com': 'imap.aol.com',
  'zoho.com': 'imap.zoho.com',
};

export function emptyExternalForm(): ExternalAccountForm {
  return { name: '', email: '', host: '', port: DEFAULT_IMAP_PORT, protocol: 'imap', security: 'ssl', username: '', password: '' };
}

export function presetHostFor(email: string): string | undefined {
  const at = email.lastIndexOf('@');
  if (at === -1) return undefined;
  return PRESET_IMAP_HOSTS[email.slice(at + 1).trim().toLowerCase()];
}

/** Moves the form to a tile: Google gets its preset, Other starts with an empty server. */
export function applyTile(form: ExternalAccountForm, tile: ProviderTile): void {
  if (tile === 'google') {
    Object.assign(form, GOOGLE_PRESET);
  } else if (tile === 'other') {
    form.host = '';
    form.port = DEFAULT_IMAP_PORT;
  }
}

/** After the address changed: fills an empty username and, for Other, an empty server. */
export function applyAddress(form: ExternalAccountForm, tile: ProviderTile): void {
  const email = form.email.trim();
  if (!email) return;
  if (!form.username) form.username = email;
  if (tile === 'other' && !form.host) form.host = presetHostFor(email) ?? '';
}

export function portOf(value: number | string): number {
  const port = typeof value === 'number' ? value : value.trim() === '' ? Number.NaN : Number(value);
  return Number.isFinite(port) ? port : DEFAULT_IMAP_PORT;
}

export function canSubmit(form: ExternalAccountForm): boolean {
  return Boolean(form.email.trim() && form.password && form.host.trim());
}

/** The remote-account record the service is asked to create. */
export function remoteAccountPayload(form: ExternalAccountForm) {
  const email = form.email.trim();
  return {
    name: form.name.trim() || email,
    email,
    host: form.host.trim(),
    port: portOf(form.port),
    protocol: form.protocol,
    security: form.security,
    username: form.username.trim() || email,
    password: form.password,
    leaveOnServer: true,
    enabled: true,
  };
}
