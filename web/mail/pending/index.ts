export { anyPending, folderKey, isPending, labelKey, markPending, messageKey, whilePending } from './pending-changes';
