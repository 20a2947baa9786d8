// Message bodies: the cached copy at once, the service's after it, and fetching bodies ahead.
import { mailApi } from '@/api';
import type { MailAttachment } from '@/data/offline';
import { archiveWriteThrough } from './archive-write';
import { prefetchAttachments } from './attachments';
import { warn, type SyncContext } from './context';
import type { ApiRecord, MailSync, MessageBody } from './types';
import { runWorkers } from './workers';

export const BODY_PREFETCH_WORKERS = 3;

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

/** The attachments kept with the body; bodies cached without them fall back on the message record. */
async function cachedAttachments(ctx: SyncContext, id: string, kept: MailAttachment[] | undefined): Promise<MailAttachment[]> {
  if (kept?.length) return kept;
  try {
    return attachmentList((await ctx.store.getMessage(id))?.attachments);
  } catch {
    return [];
  }
}

async function readCachedBody(ctx: SyncContext, id: string): Promise<MessageBody | undefined> {
  try {
    const body = await ctx.store.getBody(id);
    if (!body || !hasContent(body)) return undefined;
    return { html: body.html || '', text: body.text || '', attachments: await cachedAttachments(ctx, id, body.attachments) };
  } catch (failure) {
    warn('body cache read failed:', failure);
    return undefined;
  }
}

async function fetchBody(ctx: SyncContext, id: string, apiFolder: string | undefined, onFailure: (failure: unknown) => void): Promise<MessageBody | undefined> {
  try {
    const reply = await mailApi.getMessage(ctx.mailboxId, id, apiFolder);
    const body = bodyOf(reply.message);
    const filename = asText(reply.message?.filename);
    if (ctx.usesCache() && hasContent(body)) {
      try {
        await ctx.store.putBody(id, body);
      } catch (failure) {
        warn('body cache write failed:', failure);
      }
    }
    if (body.attachments.length > 0) void prefetchAttachments(ctx, id, body.attachments);
    void archiveWriteThrough(ctx, id, { html: body.html, text: body.text }, reply.message);
    return filename ? { ...body, filename } : body;
  } catch (failure) {
    warn('body fetch failed:', failure);
    onFailure(failure);
    return undefined;
  }
}

export async function loadBody(ctx: SyncContext, id: string, apiFolder?: string): ReturnType<MailSync['loadBody']> {
  let failed: unknown;
  const fromCache = ctx.usesCache() ? await readCachedBody(ctx, id) : undefined;
  const hydrate = fetchBody(ctx, id, apiFolder, (failure) => (failed = failure));
  return { fromCache, hydrate, failure: () => failed };
}

export async function prefetchBodies(ctx: SyncContext, ids: readonly string[], apiFolder?: string): Promise<void> {
  if (!ctx.usesCache() || ids.length === 0) return;
  const missing: string[] = [];
  for (const id of ids) {
    try {
      if (!hasContent(await ctx.store.getBody(id))) missing.push(id);
    } catch {
      missing.push(id);
    }
  }
  await runWorkers(missing, BODY_PREFETCH_WORKERS, async (id) => {
    try {
      // Peek: fetching ahead must not mark the messages read.
      const reply = await mailApi.getMessage(ctx.mailboxId, id, apiFolder, undefined, { peek: true });
      const body = bodyOf(reply.message);
      if (!hasContent(body)) return;
      await ctx.store.putBody(id, body);
      await archiveWriteThrough(ctx, id, { html: body.html, text: body.text }, reply.message);
    } catch {
      // Fetched again when the message is opened.
    }
  });
}
