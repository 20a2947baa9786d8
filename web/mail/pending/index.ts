export { anyPending, folderKey, isPending, labelKey, markPending, messageKey, recordKey, whilePending } from './pending-changes';
