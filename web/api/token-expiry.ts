// What happens when the service says the token of a request is no longer valid: the account that
// sent it is signed out and the page reloads on the next account, or on the login page.
// It touches the account keys directly because it must work before any store has loaded; the
// accounts store may take this module over.
import { AUTH_TOKEN_KEY, TokenManager } from './token-manager';

const ACCOUNTS_KEY = 'webmail_accounts';
const ACTIVE_EMAIL_KEY = 'webmail_active_email';
const WEBMAIL_TOKEN_KEY = 'webmail_token';
const WEBMAIL_USER_KEY = 'webmail_user';

interface StoredAccount {
  email?: unknown;
  token?: unknown;
}

/** Set once the fallback has started a page load; later failures of the same page leave it alone. */
let pageLoadStarted = false;

export function isTokenExpiryMessage(message: string | undefined): boolean {
  return !!message && (message.includes('Invalid token') || message.includes('Token expired'));
}

/** An unreadable list reads as empty, like the accounts store reads it. */
function readAccounts(): StoredAccount[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(ACCOUNTS_KEY) ?? '[]');
    return Array.isArray(parsed) ? (parsed as StoredAccount[]) : [];
  } catch {
    return [];
  }
}

/** Drops the expired account and picks where the page goes next. */
function signOutExpiredAccount(sentToken: string | null): string {
  const activeEmail = localStorage.getItem(ACTIVE_EMAIL_KEY);
  const remaining = readAccounts().filter(
    (account) => account.email !== activeEmail && (sentToken === null || account.token !== sentToken),
  );
  const next = remaining[0];
  if (next && typeof next.email === 'string' && next.email && typeof next.token === 'string' && next.token) {
    localStorage.setItem(ACCOUNTS_KEY, JSON.stringify(remaining));
    localStorage.setItem(ACTIVE_EMAIL_KEY, next.email);
    localStorage.setItem(WEBMAIL_TOKEN_KEY, next.token);
    localStorage.setItem(AUTH_TOKEN_KEY, next.token);
    return '/webmail';
  }
  for (const key of [ACCOUNTS_KEY, ACTIVE_EMAIL_KEY, WEBMAIL_TOKEN_KEY, WEBMAIL_USER_KEY]) {
    localStorage.removeItem(key);
  }
  return '/webmail/login';
}

/**
 * Signs out the account whose token a rejected request carried (`sentToken`, null when it
 * carried none). Runs at most once per page, and only while that token is still the active
 * one: replies that arrive after the switch must not sign out the account that took over.
 */
export function handleExpiredToken(sentToken: string | null): void {
  if (pageLoadStarted) return;
  let target = '/webmail/login';
  try {
    if (TokenManager.getToken() !== sentToken) return;
    pageLoadStarted = true;
    TokenManager.removeToken();
    target = signOutExpiredAccount(sentToken);
  } catch {
    // Storage unreadable or full: still leave the page, the login page sorts it out.
    pageLoadStarted = true;
  }
  // A full page load, so every store starts afresh.
  window.location.assign(target);
}
