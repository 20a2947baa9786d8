// What the message list takes and what it sends back. The list holds presentation state only:
// every change to mail leaves as one of these events and comes back as new props.
import type { EmitFn, ExtractPropTypes, PropType, ShortEmitsToObject } from 'vue';
import type { MailThread } from '@/mail/workspace/grouping';

export interface BulkProgress {
  action: string;
  current: number;
  total: number;
}

export const messageListProps = {
  threads: { type: Array as PropType<MailThread[]>, default: () => [] },
  threadingEnabled: { type: Boolean, default: false },
  openThreadId: { type: String as PropType<string | null>, default: null },
  activeFolder: { type: String, default: 'inbox' },
  selectedMessages: { type: Array as PropType<string[]>, default: () => [] },
  searchQuery: { type: String, default: '' },
  totalMessageCount: { type: Number, default: 0 },
  mailboxEmail: { type: String, default: '' },
  mailboxId: { type: String, default: '' },
  infiniteList: { type: Boolean, default: false },
  importanceMarkersEnabled: { type: Boolean, default: false },
  isLoading: { type: Boolean, default: false },
  bulkProgress: { type: Object as PropType<BulkProgress | null>, default: null },
  hasMoreOnServer: { type: Boolean, default: false },
  loadingMore: { type: Boolean, default: false },
  serverTotalCount: { type: Number as PropType<number | undefined>, default: undefined },
} as const;

export type MessageListProps = Readonly<ExtractPropTypes<typeof messageListProps>>;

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
