// `useMailSync`: the cache-first layer between the mail page and the service for one mailbox.
// It never shows anything to the user: failures are logged and become an empty result.
import { mailApi } from '@/api';
import { useWebmailAccounts } from '@/data/accounts';
import { useMailboxSettings, type OfflineSettings } from '@/data/mailbox-settings';
import {
  normalizeApiMessage,
  resolveOfflineMode,
  useOfflineStore,
  type MailAttachment,
  type MailMessage,
  type OfflineStore,
} from '@/data/offline';
import { openMailArchive, type ArchiveBody } from './archive-hook';
import { runWorkers } from './workers';
import { keepFirstSeenDates, newestFirst, staleCachedIds } from './write-back';

export const DEFAULT_PAGE_SIZE = 500;
export const BODY_PREFETCH_WORKERS = 3;
export const ATTACHMENT_PREFETCH_WORKERS = 2;
export const EVICTION_FOLDERS = ['inbox', 'sent', 'drafts', 'trash', 'spam', 'archive'] as const;
export const DAY_MS = 86_400_000;

const TAG = '[mail/sync]';
const ANONYMOUS = '__anon__';

type ApiRecord = Record<string, unknown>;

export interface MessageBody {
  html: string;
  text: string;
  attachments: MailAttachment[];
}

export interface FolderResult {
  messages: MailMessage[];
  total: number;
}

export interface LoadFolderOptions {
  page?: number;
  perPage?: number;
  mapApiMessage?: (apiMessage: ApiRecord) => MailMessage;
}


export interface AttachmentMeta {
  messageId?: string;
  filename?: string;
  contentType?: string;
  size?: number;
}

export interface AttachmentDownload {
  blob: Blob;
  contentType: string;
  fromCache: boolean;
}

export interface MailSync {
  loadFolder(cacheFolder: string, apiFolder: string, options?: LoadFolderOptions): Promise<{
    fromCache: MailMessage[];
    hydrate: Promise<FolderResult | undefined>;
  }>;
  loadBody(id: string, apiFolder?: string): Promise<{
    fromCache: MessageBody | undefined;
    hydrate: Promise<MessageBody | undefined>;
  }>;
  prefetchBodies(ids: readonly string[], apiFolder?: string): Promise<void>;
  downloadAttachment(blobId: string, meta?: AttachmentMeta): Promise<AttachmentDownload>;
  evictOldMessages(days: number): Promise<number>;
}

function warn(what: string, ...details: unknown[]): void {
  console.warn(`${TAG} ${what}`, ...details);
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function hasContent(body: { html?: unknown; text?: unknown } | undefined): boolean {
  return Boolean(body && (asText(body.html) || asText(body.text)));
}

function attachmentList(value: unknown): MailAttachment[] {
  return Array.isArray(value)
    ? value.filter((entry): entry is MailAttachment => typeof entry === 'object' && entry !== null)
    : [];
}

function bodyOf(reply: ApiRecord | undefined): MessageBody {
  return { html: asText(reply?.html), text: asText(reply?.text), attachments: attachmentList(reply?.attachments) };
}

function createMailSync(mailboxId: string, settingsId: string | undefined): MailSync {
  const store: OfflineStore = useOfflineStore(mailboxId);
  // Read at every call: the offline panel may change the mode at any time.
  const offlineSettings = (): OfflineSettings | undefined => useMailboxSettings(settingsId).settings.value.offline;
  const usesCache = () => resolveOfflineMode(offlineSettings()) !== 'online-only' && store.available;
  const keepsAttachments = () => usesCache() && Boolean(offlineSettings()?.downloadAttachments);

  async function fetchPage(apiFolder: string, options: LoadFolderOptions, cacheFolder: string): Promise<FolderResult> {
    const map = options.mapApiMessage ?? ((record: ApiRecord) => normalizeApiMessage(record, cacheFolder, mailboxId));
    const reply = await mailApi.getMessages(mailboxId, {
      folder: apiFolder,
      page: options.page ?? 1,
      perPage: options.perPage ?? DEFAULT_PAGE_SIZE,
    });
    const messages = (Array.isArray(reply.messages) ? reply.messages : []).map(map);
    const total = typeof reply.pagination?.total === 'number' ? reply.pagination.total : messages.length;
    return { messages, total };
  }

  async function writeBack(cacheFolder: string, page: MailMessage[], pageNumber: number): Promise<void> {
    if (page.length === 0) return;
    const cached = await store.getMessagesByFolder(cacheFolder);
    keepFirstSeenDates(page, cached);
    await store.deleteMessages(staleCachedIds(cached, page, pageNumber));
    await store.putMessages(page);
  }

  async function archiveWriteThrough(id: string, body: ArchiveBody): Promise<void> {
    try {
      const archive = offlineSettings()?.archive;
      if (!archive?.enabled || !archive.folderPath) return;
      const account = useWebmailAccounts().allAccounts.value.find((entry) => entry.mailboxId === mailboxId);
      if (!account?.email) return;
      const target = openMailArchive(mailboxId, account.email);
      if (!target?.available || (await target.hasMessage(id))) return;
      const record = await store.getMessage(id);
      if (!record) return;
      const raw = await mailApi.getRawMessage(mailboxId, id);
      await target.saveMessage(record, body, raw);
    } catch (failure) {
      warn('archive write failed:', failure);
    }
  }

  async function isAttachmentCached(blobId: string): Promise<boolean> {
    try {
      return Boolean((await store.getAttachment(blobId))?.blob);
    } catch {
      return false;
    }
  }

  async function downloadAttachment(blobId: string, meta: AttachmentMeta = {}): Promise<AttachmentDownload> {
    const cacheUsed = usesCache();
    if (cacheUsed) {
      try {
        const cached = await store.getAttachment(blobId);
        if (cached?.blob) {
          return { blob: cached.blob, contentType: cached.contentType || 'application/octet-stream', fromCache: true };
        }
      } catch (failure) {
        warn('attachment cache read failed:', failure);
      }
    }
    const download = await mailApi.downloadAttachment(mailboxId, blobId, meta.filename);
    if (cacheUsed && offlineSettings()?.downloadAttachments && meta.messageId) {
      try {
        await store.putAttachment({
          blobId,
          messageId: meta.messageId,
          filename: meta.filename ?? '',
          contentType: download.contentType,
          size: meta.size ?? download.blob.size,
          blob: download.blob,
          cachedAt: Date.now(),
        });
      } catch (failure) {
        warn('attachment cache write failed:', failure);
      }
    }
    return { blob: download.blob, contentType: download.contentType, fromCache: false };
  }

  async function prefetchAttachments(messageId: string, attachments: readonly MailAttachment[]): Promise<void> {
    if (!keepsAttachments() || attachments.length === 0) return;
    // Inline images come with the body; only real files are fetched ahead.
    const candidates = attachments.filter(
      (entry) => typeof entry.blobId === 'string' && entry.blobId !== '' && !(entry.disposition === 'inline' && entry.contentId),
    );
    await runWorkers(candidates, ATTACHMENT_PREFETCH_WORKERS, async (entry) => {
      try {
        if (await isAttachmentCached(entry.blobId)) return;
        await downloadAttachment(entry.blobId, {
          messageId,
          filename: entry.filename,
          contentType: entry.contentType,
          size: entry.size,
        });
      } catch {
        // Fetched again when the user opens it.
      }
    });
  }

  async function cachedAttachments(id: string, stored: MailAttachment[] | undefined): Promise<MailAttachment[]> {
    if (stored?.length) return stored;
    // Bodies cached before the list was kept with them: the message record may know it.
    try {
      return attachmentList((await store.getMessage(id))?.attachments);
    } catch {
      return [];
    }
  }

  return {
    async loadFolder(cacheFolder, apiFolder, options = {}) {
      const pageNumber = options.page ?? 1;
      if (!usesCache()) {
        const hydrate = fetchPage(apiFolder, options, cacheFolder).catch((failure: unknown) => {
          warn('online-only fetch failed:', failure);
          return undefined;
        });
        return { fromCache: [], hydrate };
      }
      let fromCache: MailMessage[] = [];
      try {
        fromCache = newestFirst(await store.getMessagesByFolder(cacheFolder));
      } catch (failure) {
        warn('cache read failed:', failure);
      }
      const hydrate = fetchPage(apiFolder, options, cacheFolder).then(
        async (result) => {
          try {
            await writeBack(cacheFolder, result.messages, pageNumber);
          } catch (failure) {
            warn('cache write failed:', failure);
          }
          return result;
        },
        (failure: unknown) => {
          warn('network fetch failed:', failure);
          return undefined;
        },
      );
      return { fromCache, hydrate };
    },

    async loadBody(id, apiFolder) {
      const cacheUsed = usesCache();
      let fromCache: MessageBody | undefined;
      if (cacheUsed) {
        try {
          const body = await store.getBody(id);
          if (body && hasContent(body)) {
            fromCache = { html: body.html || '', text: body.text || '', attachments: await cachedAttachments(id, body.attachments) };
          }
        } catch (failure) {
          warn('body cache read failed:', failure);
        }
      }
      const hydrate = (async (): Promise<MessageBody | undefined> => {
        try {
          const reply = await mailApi.getMessage(mailboxId, id, apiFolder);
          const body = bodyOf(reply.message);
          if (usesCache() && hasContent(body)) {
            try {
              await store.putBody(id, body);
            } catch (failure) {
              warn('body cache write failed:', failure);
            }
          }
          if (body.attachments.length > 0) void prefetchAttachments(id, body.attachments);
          void archiveWriteThrough(id, { html: body.html, text: body.text });
          return body;
        } catch (failure) {
          warn('body fetch failed:', failure);
          return undefined;
        }
      })();
      return { fromCache, hydrate };
    },

    async prefetchBodies(ids, apiFolder) {
      if (!usesCache() || ids.length === 0) return;
      const missing: string[] = [];
      for (const id of ids) {
        try {
          if (!hasContent(await store.getBody(id))) missing.push(id);
        } catch {
          missing.push(id);
        }
      }
      await runWorkers(missing, BODY_PREFETCH_WORKERS, async (id) => {
        try {
          // Peek: fetching ahead must not mark the messages read.
          const reply = await mailApi.getMessage(mailboxId, id, apiFolder, undefined, { peek: true });
          const body = bodyOf(reply.message);
          if (!hasContent(body)) return;
          await store.putBody(id, body);
          await archiveWriteThrough(id, { html: body.html, text: body.text });
        } catch {
          // Fetched again when the message is opened.
        }
      });
    },

    downloadAttachment,

    async evictOldMessages(days) {
      if (!store.available || !(days > 0) || resolveOfflineMode(offlineSettings()) === 'full') return 0;
      const cutoff = Date.now() - days * DAY_MS;
      const expired: string[] = [];
      for (const folder of EVICTION_FOLDERS) {
        try {
          for (const record of await store.getMessagesByFolder(folder)) {
            const time = Date.parse(record.receivedAt);
            if (Number.isFinite(time) && time !== 0 && time < cutoff) expired.push(record._id);
          }
        } catch (failure) {
          warn('eviction folder scan failed:', folder, failure);
        }
      }
      try {
        await store.deleteMessages(expired);
      } catch (failure) {
        warn('eviction delete failed:', failure);
      }
      return expired.length;
    },
  };
}

const services = new Map<string, MailSync>();

export function useMailSync(mailboxId?: string | null): MailSync {
  const key = mailboxId || ANONYMOUS;
  let service = services.get(key);
  if (!service) {
    service = createMailSync(key, mailboxId || undefined);
    services.set(key, service);
  }
  return service;
}
