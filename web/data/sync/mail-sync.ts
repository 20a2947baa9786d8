// `useMailSync`: the cache-first layer between the mail page and the service for one mailbox.
// It never shows anything to the user: failures are logged and become an empty result.
import { downloadAttachment } from './attachments';
import { loadBody, prefetchBodies } from './bodies';
import { createSyncContext } from './context';
import { evictOldMessages } from './eviction';
import { loadFolder } from './folders';
import type { MailSync } from './types';
import { mailboxKey } from '../mailbox-key';

const services = new Map<string, MailSync>();

function createMailSync(mailboxId: string, settingsId: string | undefined): MailSync {
  const ctx = createSyncContext(mailboxId, settingsId);
  return {
    loadFolder: (cacheFolder, apiFolder, options) => loadFolder(ctx, cacheFolder, apiFolder, options),
    loadBody: (id, apiFolder) => loadBody(ctx, id, apiFolder),
    prefetchBodies: (ids, apiFolder) => prefetchBodies(ctx, ids, apiFolder),
    downloadAttachment: (blobId, meta) => downloadAttachment(ctx, blobId, meta),
    evictOldMessages: (days) => evictOldMessages(ctx, days),
  };
}

export function useMailSync(mailboxId?: string | null): MailSync {
  const key = mailboxKey(mailboxId);
  let service = services.get(key);
  if (!service) {
    service = createMailSync(key, mailboxId || undefined);
    services.set(key, service);
  }
  return service;
}
