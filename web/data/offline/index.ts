// The per-mailbox offline database and the client's one message shape.
export type {
  MailAttachment,
  MailMessage,
  OfflineStats,
  StoredAttachment,
  StoredBody,
  StoredMessage,
} from './types';
export { folderSlugOf, hasMappedDateOnly, normalizeApiMessage } from './normalize';
export { resolveOfflineMode, type OfflineMode } from './mode';
export {
  DB_PREFIX,
  DB_VERSION,
  STORE,
  deleteAllOfflineDbs,
  deleteOfflineDb,
  idbBulkPut,
  idbClear,
  idbClearAll,
  idbCount,
  idbDelete,
  idbGet,
  idbGetAll,
  idbGetAllByIndex,
  idbPut,
  isIndexedDbAvailable,
  offlineDbName,
  openOfflineDb,
  readmitOfflineDb,
  retireOfflineDb,
  type StoreName,
} from './db';
export { RenamedIds } from './renamed-ids';
export { DELETE_BATCH_SIZE, resetOfflineStores, useOfflineStore, type OfflineStore } from './store';
export {
  deleteAllOfflineDbs as deleteAllOfflineDatabases,
  deleteOfflineDb as deleteOfflineDatabase,
} from './db';
