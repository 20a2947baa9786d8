// What the message list takes and what it sends back. The list holds presentation state only:
// every change to mail leaves as one of these events and comes back as new props.
import type { EmitFn, ShortEmitsToObject } from 'vue';
import type { MailThread } from '@/mail/workspace/grouping';

export interface BulkProgress {
  action: string;
  current: number;
  total: number;
}

export interface MessageListProps {
  threads?: MailThread[];
  threadingEnabled?: boolean;
  openThreadId?: string | null;
  activeFolder?: string;
  /** The active folder's name as the user reads it: what the grid is called for a screen reader. */
  folderTitle?: string;
  selectedMessages?: string[];
  searchQuery?: string;
  totalMessageCount?: number;
  mailboxEmail?: string;
  mailboxId?: string;
  infiniteList?: boolean;
  importanceMarkersEnabled?: boolean;
  isLoading?: boolean;
  bulkProgress?: BulkProgress | null;
  hasMoreOnServer?: boolean;
  loadingMore?: boolean;
  /** The folder's count as the service gave it, when it did. */
  serverTotalCount?: number;
  /** The folder's last load failed: the service's reason ("" without one); null when it loaded. */
  loadFailure?: string | null;
  /** Where the shown rows came from: the offline copy, or the service's list once it arrived. */
  listSource?: 'offline' | 'service' | null;
}

/** The props as the list sees them, every default filled in. */
export type MessageListValues = Readonly<Required<Omit<MessageListProps, 'serverTotalCount'>> & Pick<MessageListProps, 'serverTotalCount'>>;

// Row events carry the latest message's id first and then every message id of the row(s), so a
// conversation is acted on whole.
export type MessageListEvents = {
  'open-email': [id: string];
  'toggle-select': [id: string, messageIds: string[]];
  'select-range': [ids: string[], messageIds: string[]];
  'select-all': [ids: string[]];
  'select-all-folder': [];
  'set-star-variant': [id: string, variant: string | null, messageIds: string[]];
  'bulk-action': [action: string, messageIds: string[]];
  'quick-action': [action: string, id: string, messageIds: string[]];
  snooze: [id: string, at: string | null, messageIds: string[]];
  'label-apply': [id: string, slugs: string[], messageIds: string[]];
  'label-remove': [id: string, slugs: string[], messageIds: string[]];
  search: [query: string];
  'open-advanced-search': [];
  refresh: [];
  'empty-folder': [folder: 'spam' | 'trash'];
  'load-more': [];
  compose: [];
};

export type MessageListEmit = EmitFn<ShortEmitsToObject<MessageListEvents>>;
