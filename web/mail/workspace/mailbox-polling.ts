// The mail page's polls: the mailbox every 30 s while the page is visible (a change poll in full
// local mode), the quota every 300 s, the new-mail check every 60 s, and an immediate poll when
// the page becomes visible.
import { ref } from 'vue';
import type { MailboxQuota } from '@/api';
import type { MailMessage } from '@/data/offline';

export const mailboxPollIntervalMs = 30_000;
export const quotaRefreshIntervalMs = 300_000;
export const newMailPollIntervalMs = 60_000;
export const newMailCheckSize = 20;

/** What the new-mail check needs from the page and the notification service. */
export interface NewMailServices {
  /** The settings record's `desktopNotifications`; absent counts as "off". */
  mode(): string | undefined;
  permission(): string;
  /** The newest inbox messages, mapped as the inbox maps them. */
  fetchInbox(mailboxId: string, count: number): Promise<MailMessage[]>;
  notify(mode: string, messages: MailMessage[], onOpen: (id: string) => void): void;
  openInboxMessage(id: string): void;
}

type ApiRecord = Record<string, unknown>;

export interface PollingServices {
  mailboxId(): string;
  foldersLoaded(): boolean;
  isFullLocalMode(): boolean;
  reloadMailbox(): Promise<void>;
  getChangesSince(mailboxId: string, since?: string): Promise<ApiRecord>;
  getQuota(mailboxId: string): Promise<MailboxQuota>;
  showQuota(quota: MailboxQuota): void;
  newMail?: NewMailServices;
  /** After each mailbox poll: lets the local archive take in mail that has arrived. */
  mailboxPolled?(mailboxId: string): void;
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

  async function pollNewMail(): Promise<void> {
    const newMail = services.newMail;
    const mailboxId = services.mailboxId();
    if (!newMail || !mailboxId || !services.foldersLoaded()) return;
    const mode = newMail.mode() || 'off';
    if (mode === 'off' || newMail.permission() !== 'granted') return;
    try {
      const messages = await newMail.fetchInbox(mailboxId, newMailCheckSize);
      // The answer of a mailbox the user has left since must not be announced as this one's.
      if (services.mailboxId() !== mailboxId) return;
      newMail.notify(mode, messages, (id) => newMail.openInboxMessage(id));
    } catch (failure) {
      console.error('Desktop notification poll failed:', failure);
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
    services.mailboxPolled?.(services.mailboxId());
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
    intervals.push(setInterval(() => void pollNewMail(), newMailPollIntervalMs));
    services.document?.addEventListener('visibilitychange', onVisibilityChange);
  }

  function stop(): void {
    started = false;
    for (const interval of intervals.splice(0)) clearInterval(interval);
    services.document?.removeEventListener('visibilitychange', onVisibilityChange);
  }

  return { quotaPercent, planName, pollMailbox, pollChanges, pollNewMail, refreshQuota, start, stop };
}
