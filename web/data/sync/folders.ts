// Folder pages: the cached copy at once, then the service's page, written back into the cache.
import { mailApi } from '@/api';
import { normalizeApiMessage, type MailMessage } from '@/data/offline';
import { warn, type SyncContext } from './context';
import type { ApiRecord, FolderResult, LoadFolderOptions, MailSync } from './types';
import { keepFirstSeenDates, newestFirst, staleCachedIds } from './write-back';

export const DEFAULT_PAGE_SIZE = 500;

async function fetchPage(ctx: SyncContext, cacheFolder: string, apiFolder: string, options: LoadFolderOptions): Promise<FolderResult> {
  const map = options.mapApiMessage ?? ((record: ApiRecord) => normalizeApiMessage(record, cacheFolder, ctx.mailboxId));
  const reply = await mailApi.getMessages(ctx.mailboxId, {
    folder: apiFolder,
    page: options.page ?? 1,
    perPage: options.perPage ?? DEFAULT_PAGE_SIZE,
  });
  const messages = (Array.isArray(reply.messages) ? reply.messages : []).map(map);
  const total = typeof reply.pagination?.total === 'number' ? reply.pagination.total : messages.length;
  return { messages, total };
}

async function writeBack(ctx: SyncContext, cacheFolder: string, page: MailMessage[], pageNumber: number, asked: number): Promise<void> {
  if (page.length === 0) return;
  const cached = await ctx.store.getMessagesByFolder(cacheFolder);
  keepFirstSeenDates(page, cached);
  await ctx.store.deleteMessages(staleCachedIds(cached, page, pageNumber));
  await ctx.store.putMessages(page, asked);
}

export async function loadFolder(
  ctx: SyncContext,
  cacheFolder: string,
  apiFolder: string,
  options: LoadFolderOptions = {},
): ReturnType<MailSync['loadFolder']> {
  if (!ctx.usesCache()) {
    const hydrate = fetchPage(ctx, cacheFolder, apiFolder, options).catch((failure: unknown) => {
      warn('online-only fetch failed:', failure);
      return { failure };
    });
    return { fromCache: [], hydrate };
  }
  let fromCache: MailMessage[] = [];
  try {
    fromCache = newestFirst(await ctx.store.getMessagesByFolder(cacheFolder));
  } catch (failure) {
    warn('cache read failed:', failure);
  }
  // Started only now, so the cached rows never wait for the network.
  const asked = ctx.store.renameMark();
  const hydrate = fetchPage(ctx, cacheFolder, apiFolder, options).then(
    async (result) => {
      try {
        await writeBack(ctx, cacheFolder, result.messages, options.page ?? 1, asked);
      } catch (failure) {
        warn('cache write failed:', failure);
      }
      return result;
    },
    (failure: unknown) => {
      warn('network fetch failed:', failure);
      return { failure };
    },
  );
  return { fromCache, hydrate };
}
