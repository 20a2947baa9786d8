// One settings store per mailbox: the record readers observe, its cache on this device and
// the requests that load and save it at the mail service.
import { computed, ref, shallowRef, type ComputedRef, type Ref } from 'vue';
import { mailApi } from '@/api';
import { isDesktopShell } from '@/app/platform';
import { isPlainObject, readJson, writeKey } from '../storage';
import {
  LOCAL_ONLY_KEYS,
  createDefaultSettings,
  desktopOfflineStart,
  settingsCacheKey,
} from './defaults';
import type {
  MailSignature,
  MailTemplate,
  MailboxSettings,
  MailboxSettingsPatch,
} from './types';
import { failureText } from '@/ui/toast/failure-text';
import { answeredNothing } from '@/ui/toast/no-answer';
import { t } from '@/i18n';
import { mailboxKey } from '../mailbox-key';


export interface MailboxSettingsStore {
  /** The record; replaced as a whole whenever the service answers. */
  settings: Ref<MailboxSettings>;
  loading: Ref<boolean>;
  loaded: Ref<boolean>;
  saving: Ref<boolean>;
  error: Ref<string | null>;
  /**
   * Why the last load failed; null once the service's record is in. Until then the record holds
   * only this device's copy or the defaults, which no form may save over the stored one.
   */
  loadError: Ref<string | null>;
  /** True while the last load of the record failed (see loadError). */
  loadFailed: Readonly<Ref<boolean>>;
  /** Loads the record once; concurrent callers share one request; a failed load is tried again. */
  ensureLoaded(): Promise<void>;
  /** Merges the patch, keeps local-only fields here and sends the rest; rejects when the service refuses. */
  save(patch: MailboxSettingsPatch): Promise<void>;
  /**
   * Merges the patch at once and saves it behind the scenes. When the service refuses, the
   * fields go back to what they were and the returned promise rejects; callers that do not
   * wait for it are not troubled by an unhandled rejection.
   */
  update(patch: MailboxSettingsPatch): Promise<void>;
  signatures: ComputedRef<MailSignature[]>;
  templates: ComputedRef<MailTemplate[]>;
}

type LocalOnlyValues = Partial<Pick<MailboxSettings, (typeof LOCAL_ONLY_KEYS)[number]>>;

const stores = new Map<string, MailboxSettingsStore>();

function isLocalOnly(key: string): boolean {
  return (LOCAL_ONLY_KEYS as readonly string[]).includes(key);
}

function withoutLocalOnly(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).filter(([key]) => !isLocalOnly(key)));
}

function localOnlyValues(record: Record<string, unknown> | null): LocalOnlyValues {
  const values: Record<string, unknown> = {};
  if (!record) return values;
  for (const key of LOCAL_ONLY_KEYS) {
    if (record[key] !== undefined) values[key] = record[key];
  }
  return values as LocalOnlyValues;
}

function readCache(mailboxId: string | undefined): Record<string, unknown> | null {
  if (!mailboxId) return null;
  const cached = readJson(settingsCacheKey(mailboxId));
  return isPlainObject(cached) ? cached : null;
}

function createStore(mailboxId: string | undefined): MailboxSettingsStore {
  const cache = readCache(mailboxId);
  const offline = cache?.offline ?? (isDesktopShell() ? desktopOfflineStart() : undefined);
  const initial: MailboxSettings = { ...createDefaultSettings(), ...(cache ?? {}) };
  if (offline !== undefined) initial.offline = offline as MailboxSettings['offline'];
  else delete initial.offline;
  if (mailboxId) initial.mailboxId = mailboxId;

  const settings = shallowRef<MailboxSettings>(initial);
  const loading = ref(false);
  const loaded = ref(false);
  const saving = ref(false);
  const error = ref<string | null>(null);
  const loadError = ref<string | null>(null);

  let loadPromise: Promise<void> | null = null;
  const loadFailed = computed(() => loadError.value !== null);
  // Loads and saves go to the service one after another, so replies arrive in the order of the
  // changes and an older reply never lands on top of a newer one.
  let saveQueue: Promise<unknown> = Promise.resolve();
  // Patches merged here whose request has not been answered yet, oldest first.
  const pendingPatches: Record<string, unknown>[] = [];

  function writeCache(): void {
    if (mailboxId) writeKey(settingsCacheKey(mailboxId), JSON.stringify(settings.value));
  }

  function merge(patch: MailboxSettingsPatch): void {
    settings.value = { ...settings.value, ...patch };
  }

  /**
   * The record after a reply: defaults, the service's record, this mailbox's id, the fields
   * kept on this device and every change still on its way (so an older reply never undoes it).
   */
  function rebuild(reply: unknown, local: LocalOnlyValues): void {
    const served = isPlainObject(reply) ? withoutLocalOnly(reply) : {};
    const next: MailboxSettings = { ...createDefaultSettings(), ...served };
    if (mailboxId) next.mailboxId = mailboxId;
    Object.assign(next, local);
    for (const pending of pendingPatches) Object.assign(next, pending);
    settings.value = next;
    writeCache();
  }

  /** Loads the record once (again after a failure); `again` reads it anew in any case. */
  function ensureLoaded(again = false): Promise<void> {
    if (!mailboxId) return Promise.resolve();
    if (loadPromise) return loadPromise;
    if (loaded.value && !loadFailed.value && !again) return Promise.resolve();
    loading.value = true;
    error.value = null;
    // Behind any save in flight, so the loaded record already holds that save.
    const load = saveQueue.then(async () => {
      try {
        const reply = await mailApi.getUserSettings(mailboxId);
        const current = localOnlyValues(settings.value);
        const cached = localOnlyValues(readCache(mailboxId));
        rebuild(reply?.settings, { ...cached, ...current });
        loadError.value = null;
      } catch (failure) {
        error.value = failureText(failure, t('settings.loadFailed'));
        loadError.value = error.value;
      } finally {
        loaded.value = true;
        loading.value = false;
        loadPromise = null;
      }
    });
    loadPromise = load;
    saveQueue = load;
    return load;
  }

  function send(sent: Record<string, unknown>): Promise<void> {
    const id = mailboxId as string;
    pendingPatches.push(sent);
    saving.value = true;
    error.value = null;
    const run = saveQueue.then(async () => {
      try {
        const reply = await mailApi.updateUserSettings(id, sent);
        pendingPatches.splice(pendingPatches.indexOf(sent), 1);
        rebuild(reply?.settings, localOnlyValues(settings.value));
      } catch (failure) {
        pendingPatches.splice(pendingPatches.indexOf(sent), 1);
        error.value = failureText(failure, t('settings.storeFailed'));
        throw failure;
      } finally {
        if (pendingPatches.length === 0) saving.value = false;
      }
    });
    saveQueue = run.catch(() => undefined);
    return run;
  }

  function sendPatch(patch: MailboxSettingsPatch): Promise<void> {
    merge(patch);
    writeCache();
    if (!mailboxId) return Promise.resolve();
    const sent = withoutLocalOnly(patch);
    if (Object.keys(sent).length === 0) return Promise.resolve();
    return send(sent);
  }

  /**
   * Shows the change at once and sends it. A refused change is taken back, here and in the
   * device's copy, so neither holds a value the service does not: each refused field goes back
   * unless a later change has replaced it meanwhile. A change whose answer never came may have
   * been made: the record is read again from the service instead.
   */
  function save(patch: MailboxSettingsPatch): Promise<void> {
    const before = settings.value;
    const sentKeys = Object.keys(patch).filter((key) => !isLocalOnly(key));
    const outcome = sendPatch(patch).catch((failure: unknown) => {
      if (answeredNothing(failure)) {
        void ensureLoaded(true);
        throw failure;
      }
      const restored: Record<string, unknown> = { ...settings.value };
      for (const key of sentKeys) {
        if (restored[key] !== patch[key]) continue;
        if (key in before) restored[key] = before[key];
        else delete restored[key];
      }
      settings.value = restored as MailboxSettings;
      writeCache();
      throw failure;
    });
    outcome.catch(() => undefined);
    return outcome;
  }

  const update = save;

  const signatures = computed<MailSignature[]>(() => {
    const list = settings.value.signatures;
    return Array.isArray(list) ? list : [];
  });
  const templates = computed<MailTemplate[]>(() => {
    const list = settings.value.templates;
    return Array.isArray(list) ? list : [];
  });

  return { settings, loading, loaded, saving, error, loadError, loadFailed, ensureLoaded, save, update, signatures, templates };
}

/** The settings store of a mailbox (one per id for the life of the page). */
export function useMailboxSettings(mailboxId?: string | null): MailboxSettingsStore {
  const id = mailboxId || undefined;
  const key = mailboxKey(id);
  let store = stores.get(key);
  if (!store) {
    store = createStore(id);
    stores.set(key, store);
  }
  return store;
}
