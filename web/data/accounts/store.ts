// The device's signed-in accounts. The active one is mirrored into the keys that the route
// guard and the request layer read, so those never need this store.
import { computed, ref, type ComputedRef, type Ref } from 'vue';
import { mailApi } from '@/api';
import { isPlainObject, readJson, readKey, removeKey, writeKey } from '../storage';
import { domainOf, localPart, sameAddress } from './addresses';
import { composeAccountChanged } from './compose-windows';
import {
  ACCOUNTS_KEY,
  ACTIVE_EMAIL_KEY,
  AUTH_TOKEN_KEY,
  WEBMAIL_TOKEN_KEY,
  WEBMAIL_USER_KEY,
} from './keys';
import { readmitOfflineDb } from '@/data/offline';
import { deleteEveryOfflineDatabase, deleteMailboxOfflineData } from './offline-data';
import { stopMailboxJobs } from './sign-out-jobs';
import type { WebmailAccount, WebmailUser } from './types';

/** An unreadable or non-array value reads as no accounts; entries without an address are dropped. */
export function readStoredAccounts(): WebmailAccount[] {
  const stored = readJson(ACCOUNTS_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (entry): entry is WebmailAccount => isPlainObject(entry) && typeof entry.email === 'string' && entry.email !== '',
  );
}

const accounts: Ref<WebmailAccount[]> = ref(readStoredAccounts());
const delegatedAccounts: Ref<WebmailAccount[]> = ref([]);
const activeEmail: Ref<string | null> = ref(readKey(ACTIVE_EMAIL_KEY));

const allAccounts = computed(() => [...accounts.value, ...delegatedAccounts.value]);
const activeAccount = computed<WebmailAccount | undefined>(
  () => accounts.value.find((account) => sameAddress(account.email, activeEmail.value)) ?? accounts.value[0],
);

function storeList(): void {
  writeKey(ACCOUNTS_KEY, JSON.stringify(accounts.value));
}

function userOf(account: WebmailAccount): WebmailUser {
  return {
    email: account.email,
    domain: account.domain,
    name: account.name,
    mailboxId: account.mailboxId,
    domainId: account.domainId,
  };
}

function mirrorActive(): void {
  const account = activeAccount.value;
  if (account) {
    writeKey(WEBMAIL_TOKEN_KEY, account.token);
    writeKey(AUTH_TOKEN_KEY, account.token);
    writeKey(WEBMAIL_USER_KEY, JSON.stringify(userOf(account)));
  } else {
    removeKey(WEBMAIL_TOKEN_KEY);
    removeKey(AUTH_TOKEN_KEY);
    removeKey(WEBMAIL_USER_KEY);
  }
}

function setActive(email: string | null): void {
  activeEmail.value = email;
  if (email) writeKey(ACTIVE_EMAIL_KEY, email);
  else removeKey(ACTIVE_EMAIL_KEY);
  mirrorActive();
}

function indexOfAddress(email: string): number {
  return accounts.value.findIndex((account) => sameAddress(account.email, email));
}

/** Adds or replaces (same address, any case) the account and makes it active. */
function addAccount(account: WebmailAccount): void {
  if (account.mailboxId) readmitOfflineDb(account.mailboxId);
  const previous = activeAccount.value?.email ?? null;
  const index = indexOfAddress(account.email);
  const next = [...accounts.value];
  if (index === -1) next.push(account);
  else next[index] = account;
  accounts.value = next;
  storeList();
  setActive(account.email);
  if (!sameAddress(previous, account.email)) composeAccountChanged({ leaving: previous, arriving: account.email, signedOut: [] });
}

/** Switches to one of the own accounts (delegated mailboxes are not switched to). */
function switchAccount(email: string): boolean {
  const account = accounts.value[indexOfAddress(email)];
  if (!account) return false;
  const previous = activeAccount.value?.email ?? null;
  setActive(account.email);
  if (!sameAddress(previous, account.email)) composeAccountChanged({ leaving: previous, arriving: account.email, signedOut: [] });
  return true;
}

async function signOut(email: string): Promise<void> {
  const index = indexOfAddress(email);
  const account = accounts.value[index];
  const wasActive = account !== undefined && account === activeAccount.value;
  const remaining = accounts.value.filter((_, position) => position !== index);
  accounts.value = remaining;
  storeList();
  if (wasActive) setActive(remaining[0]?.email ?? null);
  if (account) {
    composeAccountChanged({
      leaving: wasActive ? account.email : null,
      arriving: wasActive ? (remaining[0]?.email ?? null) : null,
      signedOut: [account.email],
    });
  }
  // Another entry of the same mailbox still reads that offline copy.
  const mailboxId = account?.mailboxId;
  if (mailboxId && !remaining.some((other) => other.mailboxId === mailboxId)) {
    stopMailboxJobs(mailboxId);
    await deleteMailboxOfflineData(mailboxId);
  }
}

async function signOutAll(): Promise<void> {
  const mailboxIds = accounts.value.map((account) => account.mailboxId).filter(Boolean);
  const leaving = activeAccount.value?.email ?? null;
  const signedOut = accounts.value.map((account) => account.email);
  accounts.value = [];
  delegatedAccounts.value = [];
  storeList();
  setActive(null);
  composeAccountChanged({ leaving, arriving: null, signedOut });
  for (const mailboxId of mailboxIds) stopMailboxJobs(mailboxId);
  await deleteEveryOfflineDatabase(mailboxIds);
}

function setInboxUnread(email: string, count: number): void {
  const index = indexOfAddress(email);
  if (index === -1) return;
  const next = [...accounts.value];
  next[index] = { ...next[index], inboxUnread: count };
  accounts.value = next;
  storeList();
}

/** The account's display name as the service now has it; the active one's mirror follows. */
function renameAccount(email: string, name: string): void {
  const index = indexOfAddress(email);
  if (index === -1 || accounts.value[index].name === name) return;
  const next = [...accounts.value];
  next[index] = { ...next[index], name };
  accounts.value = next;
  storeList();
  mirrorActive();
}

function reorderAccounts(fromIndex: number, toIndex: number): void {
  const size = accounts.value.length;
  const inside = (index: number) => Number.isInteger(index) && index >= 0 && index < size;
  if (!inside(fromIndex) || !inside(toIndex) || fromIndex === toIndex) return;
  const next = [...accounts.value];
  const [moved] = next.splice(fromIndex, 1);
  next.splice(toIndex, 0, moved);
  accounts.value = next;
  storeList();
}

/** Mailboxes delegated to the signed-in user; they act with that user's token. */
async function refreshDelegatedMailboxes(): Promise<void> {
  try {
    const reply = await mailApi.getDelegatedMailboxes();
    const token = readKey(WEBMAIL_TOKEN_KEY) ?? '';
    delegatedAccounts.value = reply.delegatedMailboxes.map((mailbox) => ({
      email: mailbox.fullAddress,
      token,
      name: mailbox.displayName || localPart(mailbox.fullAddress),
      domain: domainOf(mailbox.fullAddress),
      mailboxId: mailbox.mailboxId,
      domainId: '',
      isDelegated: true,
      delegateId: mailbox.delegateId,
    }));
  } catch {
    // Delegations are an extra: without them the user still has their own mailboxes.
    delegatedAccounts.value = [];
  }
}

export interface WebmailAccountsStore {
  accounts: Readonly<Ref<WebmailAccount[]>>;
  delegatedAccounts: Readonly<Ref<WebmailAccount[]>>;
  allAccounts: ComputedRef<WebmailAccount[]>;
  activeEmail: Readonly<Ref<string | null>>;
  activeAccount: ComputedRef<WebmailAccount | undefined>;
  addAccount(account: WebmailAccount): void;
  switchAccount(email: string): boolean;
  signOut(email: string): Promise<void>;
  signOutAll(): Promise<void>;
  setInboxUnread(email: string, count: number): void;
  renameAccount(email: string, name: string): void;
  reorderAccounts(fromIndex: number, toIndex: number): void;
  refreshDelegatedMailboxes(): Promise<void>;
}

const store: WebmailAccountsStore = {
  accounts,
  delegatedAccounts,
  allAccounts,
  activeEmail,
  activeAccount,
  addAccount,
  switchAccount,
  signOut,
  signOutAll,
  setInboxUnread,
  renameAccount,
  reorderAccounts,
  refreshDelegatedMailboxes,
};

export function useWebmailAccounts(): WebmailAccountsStore {
  return store;
}

// One store for the page, rebuilt from storage at every page load.
mirrorActive();
if (activeAccount.value) void refreshDelegatedMailboxes();
