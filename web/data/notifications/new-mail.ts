// New-mail notifications through the web view's Notification API: decides which of the inbox
// messages handed to it are new, announces a few of them and remembers what it has handled.
import { ref, type Ref } from 'vue';
import type { MailMessage } from '@/data/offline';
import { t } from '@/i18n';

export type NotificationPermissionState = 'default' | 'granted' | 'denied' | 'unsupported';

/** At most this many single notifications per pass; the rest go into one summary. */
export const MAX_SINGLE_NOTIFICATIONS = 3;
export const PREVIEW_LIMIT = 140;
export const NOTIFICATION_TAG_PREFIX = 'velmora-mail-';
export const SUMMARY_TAG = 'velmora-mail-burst';

export interface NotifyOptions {
  onOpen: (id: string) => void;
  /** Announce even on the first pass, which otherwise only learns what is there. */
  force?: boolean;
}

type NotificationMessage = Pick<MailMessage, '_id' | 'fromName' | 'fromAddress' | 'subject' | 'preview' | 'isImportant' | 'isRead'>;

interface NotificationApi {
  readonly permission: string;
  requestPermission(callback?: (answer: string) => void): Promise<string> | void;
  new (title: string, options?: NotificationOptions): Notification;
}

function notificationApi(): NotificationApi | null {
  const api = (globalThis as { Notification?: unknown }).Notification;
  return typeof api === 'function' ? (api as unknown as NotificationApi) : null;
}

function asPermission(value: unknown): NotificationPermissionState | null {
  return value === 'default' || value === 'granted' || value === 'denied' ? value : null;
}

function currentPermission(): NotificationPermissionState {
  const api = notificationApi();
  if (!api) return 'unsupported';
  try {
    return asPermission(api.permission) ?? 'default';
  } catch {
    return 'default';
  }
}

function pageVisible(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'visible';
}

// One state for the page: a reload starts again and only primes on its first pass.
const permission = ref<NotificationPermissionState>(currentPermission());
const seen = new Set<string>();
let primed = false;

export function notificationTitle(message: NotificationMessage): string {
  return message.fromName?.trim() || message.fromAddress?.trim() || t('inboxBehavior.notifyUnknownSender');
}

export function notificationBody(message: NotificationMessage): string {
  const subject = message.subject || t('thread.noSubject');
  const preview = message.preview ?? '';
  return preview ? `${subject}\n${preview.slice(0, PREVIEW_LIMIT)}` : subject;
}

export function summaryTitle(count: number): string {
  return count === 1 ? t('inboxBehavior.notifyMoreOne') : t('inboxBehavior.notifyMoreMany', { count });
}

function show(api: NotificationApi, title: string, options: NotificationOptions, onClick?: () => void): void {
  try {
    const notification = new api(title, options);
    notification.onclick = () => {
      try {
        window.focus();
      } catch {
        // A window that cannot take focus still opens the message.
      }
      onClick?.();
      notification.close();
    };
  } catch (failure) {
    // The system refused to show it; the mail is still in the inbox.
    console.warn('[mail/notify] notification failed:', failure);
  }
}

function announce(candidates: NotificationMessage[], onOpen: (id: string) => void): void {
  const api = notificationApi();
  if (!api) return;
  for (const message of candidates.slice(0, MAX_SINGLE_NOTIFICATIONS)) {
    const options = { body: notificationBody(message), tag: `${NOTIFICATION_TAG_PREFIX}${message._id}` };
    show(api, notificationTitle(message), options, () => onOpen(message._id));
  }
  const rest = candidates.length - MAX_SINGLE_NOTIFICATIONS;
  if (rest > 0) show(api, summaryTitle(rest), { body: t('inboxBehavior.notifyMoreBody'), tag: SUMMARY_TAG });
}

function syncPermission(): NotificationPermissionState {
  permission.value = currentPermission();
  return permission.value;
}

async function askApi(api: NotificationApi): Promise<unknown> {
  // Older engines answer through a callback instead of a promise.
  return new Promise((resolve, reject) => {
    try {
      const answer = api.requestPermission(resolve);
      if (answer && typeof answer.then === 'function') answer.then(resolve, reject);
    } catch (failure) {
      reject(failure);
    }
  });
}

async function requestPermission(): Promise<NotificationPermissionState> {
  const api = notificationApi();
  if (!api) {
    permission.value = 'unsupported';
    return 'unsupported';
  }
  const now = syncPermission();
  if (now === 'granted' || now === 'denied') return now;
  try {
    const answer = asPermission(await askApi(api));
    if (answer) permission.value = answer;
  } catch (failure) {
    console.warn('[mail/notify] permission request failed:', failure);
  }
  return permission.value;
}

function markSeen(messages: readonly NotificationMessage[]): void {
  for (const message of messages) seen.add(message._id);
  primed = true;
}

/** One pass over the newest inbox messages (newest first); answers how many it counted as new. */
function notifyNewMessages(mode: string, messages: readonly NotificationMessage[], options: NotifyOptions): number {
  if (mode === 'off') {
    markSeen(messages);
    return 0;
  }
  if (syncPermission() !== 'granted') return 0;
  if (pageVisible()) {
    markSeen(messages);
    return 0;
  }
  const fresh = messages.filter((message) => message._id && !seen.has(message._id));
  for (const message of fresh) seen.add(message._id);
  if (!primed && !options.force) {
    primed = true;
    return 0;
  }
  primed = true;
  // Marking a message read renames it on the service, so a read message can come back under a
  // new id; it is not new mail to the user either way.
  const unread = fresh.filter((message) => !message.isRead);
  const candidates = mode === 'important' ? unread.filter((message) => message.isImportant) : unread;
  announce(candidates, options.onOpen);
  return candidates.length;
}

function reset(): void {
  seen.clear();
  primed = false;
}

export interface NewMailNotifications {
  permission: Ref<NotificationPermissionState>;
  syncPermission(): NotificationPermissionState;
  requestPermission(): Promise<NotificationPermissionState>;
  notifyNewMessages(mode: string, messages: readonly NotificationMessage[], options: NotifyOptions): number;
  reset(): void;
}

export function useNewMailNotifications(): NewMailNotifications {
  return { permission, syncPermission, requestPermission, notifyNewMessages, reset };
}
