// The mail page's accounts: the sign-in hand-off from a link, tokens that cannot be used, the
// account menu, switching and signing out.
import { ref } from 'vue';
import type { LocationQuery } from 'vue-router';
import { MAIL_ENDPOINTS } from '@/api';
import type { WebmailAccount, WebmailAccountsStore } from '@/data/accounts';
import { t } from '@/i18n';

export const LOGIN_PATH = '/webmail/login';
export const ADD_ACCOUNT_PATH = '/webmail/login?add=1';
export const accountLimit = 20;

type Accounts = Pick<WebmailAccountsStore, 'accounts' | 'activeAccount' | 'addAccount' | 'switchAccount' | 'signOut' | 'signOutAll'>;

export interface SessionServices {
  accounts: Accounts;
  /** Replaces the current query without a new history entry. */
  replaceQuery(query: LocationQuery): Promise<unknown>;
  navigate(path: string): Promise<unknown>;
  reload(): void;
  confirm(options: { title: string; message: string; confirmText: string; cancelText: string; type: string }): Promise<boolean>;
  toastSuccess(title: string, message?: string): void;
  fetch: typeof fetch;
  apiOrigin: string;
}

/** The payload of a dotted token, read only, never verified; null when it cannot be read. */
export function decodeJwtPayload(token: string): Record<string, unknown> | null {
  const parts = token.split('.');
  if (parts.length !== 3 || !parts[1]) return null;
  try {
    const base64 = parts[1].replace(/-/g, '+').replace(/_/g, '/');
    const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
    const json = new TextDecoder().decode(Uint8Array.from(atob(padded), (char) => char.charCodeAt(0)));
    const payload = JSON.parse(json) as unknown;
    return payload && typeof payload === 'object' && !Array.isArray(payload) ? (payload as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function hasUsableToken(account: Pick<WebmailAccount, 'token'>): boolean {
  return typeof decodeJwtPayload(account.token ?? '')?.userId === 'string';
}

function firstValue(query: LocationQuery, name: string): string | null {
  const value = query[name];
  const first = Array.isArray(value) ? value[0] : value;
  return typeof first === 'string' ? first : null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The account a hand-off link carries; null for anything that is not one (logged). */
export function parseHandOff(raw: string): WebmailAccount | null {
  let payload: unknown;
  try {
    payload = JSON.parse(decodeURIComponent(raw));
  } catch (failure) {
    console.warn('Invalid autologin payload:', failure);
    return null;
  }
  if (!payload || typeof payload !== 'object') return null;
  const record = payload as Record<string, unknown>;
  if (typeof record.token !== 'string' || typeof record.email !== 'string' || !record.token || !record.email) return null;
  const at = record.email.indexOf('@');
  return {
    email: record.email,
    token: record.token,
    name: text(record.name) || (at === -1 ? record.email : record.email.slice(0, at)),
    domain: text(record.domain) || (at === -1 ? '' : record.email.slice(at + 1)),
    mailboxId: text(record.mailboxId),
    domainId: text(record.domainId),
  };
}

/**
 * Asks the service for the mailbox with the handed-over token, outside the request layer, so
 * a refused token cannot sign out the account that is active now.
 */
export async function serviceAcceptsToken(account: WebmailAccount, fetchImpl: typeof fetch, apiOrigin: string): Promise<boolean> {
  const path = MAIL_ENDPOINTS.getMailbox.path.replace(':mailboxId', encodeURIComponent(account.mailboxId));
  try {
    const reply = await fetchImpl(`${apiOrigin}${path}`, {
      headers: { Authorization: `Bearer ${account.token}`, Accept: 'application/json' },
    });
    if (!reply.ok) return false;
    const envelope = (await reply.json()) as { success?: boolean; data?: unknown };
    return envelope.success === true && envelope.data !== undefined && envelope.data !== null;
  } catch {
    return false;
  }
}

export function useAccountSession(services: SessionServices) {
  const accountMenuOpen = ref(false);
  const { accounts } = services;

  function closeAccountMenu(): void {
    accountMenuOpen.value = false;
  }

  function toggleAccountMenu(): void {
    accountMenuOpen.value = !accountMenuOpen.value;
  }

  /** Takes a hand-off from the address: the parameter goes at once; the account only after the service and the user agree. */
  async function acceptHandOff(query: LocationQuery): Promise<void> {
    const raw = firstValue(query, 'autologin');
    if (raw === null) return;
    const rest: LocationQuery = { ...query };
    delete rest.autologin;
    await services.replaceQuery(rest);
    const account = parseHandOff(raw);
    if (!account?.mailboxId) return;
    if (!(await serviceAcceptsToken(account, services.fetch, services.apiOrigin))) return;
    const agreed = await services.confirm({
      type: 'info',
      title: t('toasts.addAccountTitle'),
      message: t('toasts.addAccountBody', { email: account.email }),
      confirmText: t('toasts.addAccountConfirm'),
      cancelText: t('common.cancel'),
    });
    if (agreed) services.accounts.addAccount(account);
  }

  /** Signs out each account whose token cannot be read; answers whether an account is left to show. */
  async function dropUnusableAccounts(): Promise<boolean> {
    for (const account of [...accounts.accounts.value]) {
      if (!hasUsableToken(account)) await accounts.signOut(account.email);
    }
    return Boolean(accounts.activeAccount.value);
  }

  /** The start of the page: answers false when it has left for the login page. */
  async function startSession(query: LocationQuery): Promise<boolean> {
    await acceptHandOff(query);
    if (accounts.activeAccount.value && (await dropUnusableAccounts())) return true;
    await services.navigate(LOGIN_PATH);
    return false;
  }

  function addAccount(): void {
    closeAccountMenu();
    void services.navigate(ADD_ACCOUNT_PATH);
  }

  function switchAccountAndReload(email: string): void {
    closeAccountMenu();
    if (!accounts.switchAccount(email)) return;
    services.toastSuccess(t('toasts.switchedAccount'), email);
    services.reload();
  }

  async function signOutAccount(email: string): Promise<void> {
    await accounts.signOut(email);
    if (accounts.accounts.value.length === 0) await services.navigate(LOGIN_PATH);
    else services.reload();
  }

  async function signOutAllAccounts(): Promise<void> {
    closeAccountMenu();
    await accounts.signOutAll();
    await services.navigate(LOGIN_PATH);
  }

  return {
    accountMenuOpen,
    closeAccountMenu,
    toggleAccountMenu,
    acceptHandOff,
    startSession,
    addAccount,
    switchAccountAndReload,
    signOutAccount,
    signOutAllAccounts,
    canAddAccount: () => accounts.accounts.value.length < accountLimit,
  };
}
