// The mail page's life: the start (session, profile, first load, quota, the archive backfill a
// little later), the background upkeep once the settings are in, the reloads on a refresh or an
// account switch, and the clean-up when the page goes.
import { onBeforeUnmount, onMounted, watch } from 'vue';
import type { LocationQuery } from 'vue-router';
import { useTheme } from '@/app/theme';
import { BACKFILL_START_DELAY_MS, installMailArchive, useArchiveBackfill, useMailArchive } from '@/data/archive';
import { useMailboxRefresh } from '@/data/mailbox-refresh';
import { useMailboxSettings } from '@/data/mailbox-settings';
import { useMailSync } from '@/data/sync';
import { chooseLocale, setLocale } from '@/i18n';
import type { useAccountSession } from './account-session';
import type { MailWork } from './mail-work';
import type { PageAccount } from './page-account';
import { registerSetupArchive } from './setup/archive-port';

const EVICTION_DAYS = [7, 30, 90];
const DEFAULT_EVICTION_DAYS = 30;

// Background upkeep once the settings are in: trimming the offline copy. The archive does not
// need the offline copy, so the offline choices the panel stored are kept as they are.
// The page reads the record unless a screen has already tried: asking again after a failed
// load would be a retry behind the user's back, racing the Retry that screen shows.
function readSettingsOnce(mailbox: string): Promise<void> {
  const store = useMailboxSettings(mailbox);
  return store.loaded.value && !store.loading.value ? Promise.resolve() : store.ensureLoaded();
}

async function afterSettingsLoaded(mailbox: string, settingsRead: Promise<void>): Promise<void> {
  const store = useMailboxSettings(mailbox);
  await settingsRead;
  if (store.loadError.value !== null) return;
  const offline = store.settings.value.offline;
  if (offline?.enabled) {
    const days = EVICTION_DAYS.includes(Number(offline.syncDays)) ? Number(offline.syncDays) : DEFAULT_EVICTION_DAYS;
    useMailSync(mailbox)
      .evictOldMessages(days)
      .then((evicted) => {
        if (evicted > 0) console.info(`[mail/cache] evicted ${evicted} stale messages (>${days}d)`);
      })
      .catch((failure: unknown) => console.warn('[mail/cache] eviction sweep failed:', failure));
  }
}

export function useMailboxStartup(
  account: PageAccount,
  work: MailWork,
  session: Pick<ReturnType<typeof useAccountSession>, 'startSession' | 'closeAccountMenu'>,
  /** The query as the page was opened with it; later query changes do not reach this page. */
  startQuery: LocationQuery,
): void {
  const { mailboxId, settings } = account;
  const { loading, polling, inboxOpening, notifications } = work;
  const { signal: refreshSignal } = useMailboxRefresh();
  installMailArchive();
  const backfill = useArchiveBackfill();
  // The first-run wizard proposes the archive folder and starts the backfill through this port.
  const removeSetupArchive = registerSetupArchive({
    open: (id, address) => useMailArchive(id, address),
    startBackfill: (id) => void backfill.start(id),
  });
  onBeforeUnmount(removeSetupArchive);
  let dropPlannedBackfill = () => {};

  const closeMenuOnOutsideClick = () => session.closeAccountMenu();

  async function mountSequence(): Promise<void> {
    if (!(await session.startSession(startQuery))) return;
    const mailbox = mailboxId.value;
    if (!mailbox) return;
    await account.loadProfile();
    const settingsRead = readSettingsOnce(mailbox);
    await loading.reloadMailbox();
    await polling.refreshQuota();
    dropPlannedBackfill = backfill.startLater(mailbox, BACKFILL_START_DELAY_MS);
    void afterSettingsLoaded(mailbox, settingsRead).catch(() => {});
  }

  onMounted(() => {
    document.addEventListener('click', closeMenuOnOutsideClick);
    polling.start();
    useTheme();
    void mountSequence();
  });

  onBeforeUnmount(() => {
    document.removeEventListener('click', closeMenuOnOutsideClick);
    polling.stop();
    inboxOpening.cancel();
    loading.dispose();
    dropPlannedBackfill();
  });

  watch(refreshSignal, () => {
    if (mailboxId.value && loading.foldersLoaded.value) void loading.reloadMailbox();
  });

  watch(mailboxId, (next, previous) => {
    if (next === previous) return;
    // The next check of another mailbox only learns what is there.
    notifications.reset();
    if (!next) return;
    void readSettingsOnce(next);
    void loading.reloadMailbox();
  });

  watch(
    () => settings.value.language,
    (language) => setLocale(chooseLocale(typeof language === 'string' ? language : '')),
    { immediate: true },
  );
}
