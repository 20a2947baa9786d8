// Attachment downloads through the offline copy, and fetching the files of an opened message ahead.
import { mailApi } from '@/api';
import type { MailAttachment } from '@/data/offline';
import { warn, type SyncContext } from './context';
import type { AttachmentDownload, AttachmentMeta } from './types';
import { runWorkers } from './workers';

export const ATTACHMENT_PREFETCH_WORKERS = 2;

const keepsFiles = (ctx: SyncContext) => ctx.usesCache() && Boolean(ctx.offlineSettings()?.downloadAttachments);

async function isCached(ctx: SyncContext, blobId: string): Promise<boolean> {
  try {
    return Boolean((await ctx.store.getAttachment(blobId))?.blob);
  } catch {
    return false;
  }
}

/** The cached file when there is one; else the service's, kept when the settings ask for it. */
export async function downloadAttachment(ctx: SyncContext, blobId: string, meta: AttachmentMeta = {}): Promise<AttachmentDownload> {
  const cacheUsed = ctx.usesCache();
  if (cacheUsed) {
    try {
      const cached = await ctx.store.getAttachment(blobId);
      if (cached?.blob) {
        return { blob: cached.blob, contentType: cached.contentType || 'application/octet-stream', fromCache: true };
      }
    } catch (failure) {
      warn('attachment cache read failed:', failure);
    }
  }
  // A failed download is the caller's to report.
  const download = await mailApi.downloadAttachment(ctx.mailboxId, blobId, meta.filename);
  if (cacheUsed && ctx.offlineSettings()?.downloadAttachments && meta.messageId) {
    try {
      await ctx.store.putAttachment({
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

export async function prefetchAttachments(ctx: SyncContext, messageId: string, attachments: readonly MailAttachment[]): Promise<void> {
  if (!keepsFiles(ctx) || attachments.length === 0) return;
  // Inline images come with the body; only real files are fetched ahead.
  const candidates = attachments.filter(
    (entry) => typeof entry.blobId === 'string' && entry.blobId !== '' && !(entry.disposition === 'inline' && entry.contentId),
  );
  await runWorkers(candidates, ATTACHMENT_PREFETCH_WORKERS, async (entry) => {
    try {
      if (await isCached(ctx, entry.blobId)) return;
      await downloadAttachment(ctx, entry.blobId, {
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
