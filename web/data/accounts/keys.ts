// Local-storage keys of the account list and the mirror of the active account.
export const ACCOUNTS_KEY = 'webmail_accounts';
export const ACTIVE_EMAIL_KEY = 'webmail_active_email';
/** Its presence means "signed in" to the route guard. */
export const WEBMAIL_TOKEN_KEY = 'webmail_token';
/** The same token, read by the request layer. */
export const AUTH_TOKEN_KEY = 'auth_token';
export const WEBMAIL_USER_KEY = 'webmail_user';

/** The compose windows' records, dropped whenever the account changes or signs out. */
export const COMPOSE_WINDOWS_KEY = 'compose_windows_v1';
export const COMPOSE_NEXT_ID_KEY = 'compose_next_id_v1';
