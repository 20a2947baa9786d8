// Each mailbox's sender identities, loaded once per page unless refreshed.
import { computed, reactive, type ComputedRef } from 'vue';
import { mailApi } from '@/api';
import { failureText } from '@/ui/toast/failure-text';
import { t } from '@/i18n';
import { mailboxKey } from '../mailbox-key';

export interface SenderIdentity {
  id: string;
  email: string;
  name?: string;
  isPrimary: boolean;
}

interface IdentityEntry {
  identities: SenderIdentity[];
  loading: boolean;
  loaded: boolean;
  error: string | null;
}

const entries = reactive(new Map<string, IdentityEntry>());

function entryFor(mailboxId: string | null | undefined): IdentityEntry {
  const key = mailboxKey(mailboxId);
  let entry = entries.get(key);
  if (!entry) {
    entries.set(key, { identities: [], loading: false, loaded: false, error: null });
    entry = entries.get(key) as IdentityEntry;
  }
  return entry;
}

// The load in flight per mailbox: a caller that waits for the list waits for that one.
const inFlight = new Map<string, Promise<SenderIdentity[]>>();

function load(mailboxId: string, force = false): Promise<SenderIdentity[]> {
  const entry = entryFor(mailboxId);
  const key = mailboxKey(mailboxId);
  const running = inFlight.get(key);
  if (running) return running;
  if (entry.loaded && !force) return Promise.resolve(entry.identities);
  const request = fetchIdentities(mailboxId, entry).finally(() => inFlight.delete(key));
  inFlight.set(key, request);
  return request;
}

async function fetchIdentities(mailboxId: string, entry: IdentityEntry): Promise<SenderIdentity[]> {
  entry.loading = true;
  entry.error = null;
  try {
    const reply = await mailApi.getIdentities<SenderIdentity>(mailboxId);
    entry.identities = Array.isArray(reply?.identities) ? reply.identities : [];
    entry.loaded = true;
  } catch (failure) {
    entry.error = failureText(failure, t('compose.identitiesLoadFailed'));
    entry.identities = [];
    entry.loaded = false;
  } finally {
    entry.loading = false;
  }
  return entry.identities;
}

export interface IdentitiesApi {
  identities: ComputedRef<SenderIdentity[]>;
  /** The identity marked primary, else the first. */
  primary: ComputedRef<SenderIdentity | undefined>;
  error: ComputedRef<string | null>;
  /** The service's list is in (it may be empty): until then no sender can be shown as chosen. */
  loaded: ComputedRef<boolean>;
  load(mailboxId: string, force?: boolean): Promise<SenderIdentity[]>;
  refresh(mailboxId: string): Promise<SenderIdentity[]>;
}

export function useIdentities(mailboxId?: string | null): IdentitiesApi {
  const entry = entryFor(mailboxId);
  const identities = computed(() => entry.identities);
  const primary = computed(() => entry.identities.find((identity) => identity.isPrimary) ?? entry.identities[0]);
  const error = computed(() => entry.error);
  const loaded = computed(() => entry.loaded);
  if (mailboxId) void load(mailboxId);
  return { identities, primary, error, loaded, load, refresh: (id: string) => load(id, true) };
}
