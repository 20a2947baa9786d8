// The mail page's polls: the mailbox every 30 s while the page is visible (a change poll in full
// local mode), the quota every 300 s, and an immediate poll when the page becomes visible.
import { ref } from 'vue';
import type { MailboxQuota } from '@/api';

export const mailboxPollIntervalMs = 30_000;
export const quotaRefreshIntervalMs = 300_000;

type ApiRecord = Record<string, unknown>;

export interface PollingServices {
  mailboxId(): string;
  foldersLoaded(): boolean;
  isFullLocalMode(): boolean;
  reloadMailbox(): Promise<void>;
  getChangesSince(mailboxId: string, since?: string): Promise<ApiRecord>;
  getQuota(mailboxId: string): Promise<MailboxQuota>;
  showQuota(quota: MailboxQuota): void;
  storage?: Pick<Storage, 'getItem' | 'setItem'>;
  document?: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>;
}

export function syncStateKey(mailboxId: string): string {
  return `velmora.jmapState:${mailboxId}`;
}

function listLength(value: unknown): number {
  return Array.isArray(value) ? value.length : 0;
}

export function useMailboxPolling(services: PollingServices) {
  const quotaPercent = ref(0);
  const planName = ref('');
  const intervals: ReturnType<typeof setInterval>[] = [];
  let started = false;

  function readState(mailboxId: string): string | null {
    try {
      return services.storage?.getItem(syncStateKey(mailboxId)) || null;
    } catch {
      return null;
    }
  }

  function writeState(mailboxId: string, value: string): void {
    try {
      services.storage?.setItem(syncStateKey(mailboxId), value);
    } catch {
      // Without a stored state the next poll reloads in full, which is only slower.
    }
  }

  async function pollChanges(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    const since = readState(mailboxId);
    try {
      const reply = since ? await services.getChangesSince(mailboxId, since) : await services.getChangesSince(mailboxId);
      if (!since) {
        if (typeof reply.state === 'string' && reply.state) writeState(mailboxId, reply.state);
        await services.reloadMailbox();
        return;
      }
      if (typeof reply.newState === 'string' && reply.newState) writeState(mailboxId, reply.newState);
      const changed = listLength(reply.created) + listLength(reply.updated) + listLength(reply.destroyed) > 0;
      if (reply.resync || changed || reply.hasMoreChanges) await services.reloadMailbox();
    } catch {
      await services.reloadMailbox();
    }
  }

  async function refreshQuota(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    try {
      const quota = await services.getQuota(mailboxId);
      services.showQuota({
        usedBytes: quota.usedBytes,
        limitBytes: quota.limitBytes,
        usedPercent: quota.usedPercent,
        planName: quota.planName,
      });
      quotaPercent.value = quota.usedPercent ?? 0;
      planName.value = quota.planName ?? '';
    } catch (failure) {
      console.error('Failed to load quota:', failure);
    }
  }

  function isVisible(): boolean {
    return (services.document?.visibilityState ?? 'visible') === 'visible';
  }

  function pollMailbox(): void {
    if (!isVisible() || !services.mailboxId() || !services.foldersLoaded()) return;
    if (services.isFullLocalMode()) void pollChanges();
    else void services.reloadMailbox();
    void refreshQuota();
  }

  function onVisibilityChange(): void {
    if (isVisible()) pollMailbox();
  }

  /** Installs the intervals and the visibility listener; a second call does nothing. */
  function start(): void {
    if (started) return;
    started = true;
    intervals.push(setInterval(() => void refreshQuota(), quotaRefreshIntervalMs));
    intervals.push(setInterval(pollMailbox, mailboxPollIntervalMs));
    services.document?.addEventListener('visibilitychange', onVisibilityChange);
  }

  function stop(): void {
    started = false;
    for (const interval of intervals.splice(0)) clearInterval(interval);
    services.document?.removeEventListener('visibilitychange', onVisibilityChange);
  }

  return { quotaPercent, planName, pollMailbox, pollChanges, refreshQuota, start, stop };
}
