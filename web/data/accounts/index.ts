export type { WebmailAccount, WebmailUser } from './types';
export * from './keys';
export { domainOf, localPart, sameAddress } from './addresses';
export { registerComposeWindowsKeeper, type AccountChange } from './compose-windows';
export { readStoredAccounts, useWebmailAccounts, type WebmailAccountsStore } from './store';
export { onMailboxSignedOut } from './sign-out-jobs';
