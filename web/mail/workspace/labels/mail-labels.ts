// The labels of a mailbox, one store per mailbox for the page's life. The sidebar, the label
// picker and the reader share it. Label requests never raise: a failure's message lands in
// `error`, and a creation the service did not confirm leaves a local placeholder.
import { computed, ref, type ComputedRef, type Ref } from 'vue';
import { mailApi } from '@/api';
import { CreateKey } from '@/api/create-key';
import { slugifyLabel } from '@/mail/list/triage/label-source';
import { colorForService, colorFromService, paletteColorFor } from './label-colors';
import { failureText } from '@/ui/toast/failure-text';
import { answeredNothing } from '@/ui/toast/no-answer';
import { ANONYMOUS_MAILBOX, mailboxKey } from '@/data/mailbox-key';

export type LabelVisibility = 'show' | 'hide' | 'show-if-unread';

export interface MailLabel {
  _id: string;
  slug: string;
  displayName: string;
  color: string;
  parentSlug: string | null;
  visibility: LabelVisibility;
  showInMessageList: boolean;
  showInImap: boolean;
  sortOrder: number;
  unreadCount?: number;
  mailboxId?: string;
  /** Whatever else the service sends is kept. */
  [extra: string]: unknown;
}

export interface LabelInput {
  displayName: string;
  slug?: string;
  color?: string;
  parentSlug?: string | null;
  visibility?: LabelVisibility;
  showInMessageList?: boolean;
  showInImap?: boolean;
}

export type LabelPatch = Partial<Omit<MailLabel, '_id'>>;

/** What a new label is sent with. */
type NewLabelRecord = Pick<
  MailLabel,
  'slug' | 'displayName' | 'color' | 'parentSlug' | 'visibility' | 'showInMessageList' | 'showInImap' | 'sortOrder'
>;

/** The service calls the store makes. */
export interface LabelServices {
  getLabels(mailboxId: string): Promise<{ labels: unknown[] }>;
  createLabel(mailboxId: string, record: object, key: CreateKey): Promise<{ label?: unknown }>;
  updateLabel(mailboxId: string, id: string, patch: object): Promise<{ label?: unknown }>;
  deleteLabel(mailboxId: string, id: string): Promise<unknown>;
  applyLabel(mailboxId: string, messageId: string, slug: string): Promise<unknown>;
  removeLabel(mailboxId: string, messageId: string, slug: string): Promise<unknown>;
  now?: () => number;
}

export interface MailLabelsStore {
  labels: Ref<MailLabel[]>;
  loading: Ref<boolean>;
  error: Ref<string | null>;
  bySlug: ComputedRef<Map<string, MailLabel>>;
  byRootParent: ComputedRef<Map<string | null, MailLabel[]>>;
  visibleLabels: ComputedRef<MailLabel[]>;
  reload(): Promise<void>;
  applyLabel(messageId: string, slug: string): Promise<void>;
  removeLabel(messageId: string, slug: string): Promise<void>;
  createLabel(input: LabelInput): Promise<MailLabel>;
  updateLabel(id: string, patch: LabelPatch): Promise<void>;
  deleteLabel(id: string): Promise<void>;
}

/** A service record as the store keeps it: the colour as text, every other field as sent. */
export function normalizeLabel(record: unknown, mailboxId: string): MailLabel {
  const raw = (record && typeof record === 'object' ? record : {}) as Record<string, unknown>;
  const visibility = raw.visibility === 'hide' || raw.visibility === 'show-if-unread' ? raw.visibility : 'show';
  return {
    ...raw,
    _id: typeof raw._id === 'string' ? raw._id : String(raw._id ?? ''),
    slug: typeof raw.slug === 'string' ? raw.slug : '',
    displayName: typeof raw.displayName === 'string' ? raw.displayName : String(raw.slug ?? ''),
    color: colorFromService(raw.color),
    parentSlug: typeof raw.parentSlug === 'string' && raw.parentSlug ? raw.parentSlug : null,
    visibility,
    showInMessageList: raw.showInMessageList !== false,
    showInImap: raw.showInImap !== false,
    sortOrder: typeof raw.sortOrder === 'number' ? raw.sortOrder : 0,
    mailboxId: typeof raw.mailboxId === 'string' ? raw.mailboxId : mailboxId,
  };
}

/** Labels the sidebar lists: not hidden, and "show-if-unread" only with unread mail. */
export function isVisibleLabel(label: MailLabel): boolean {
  if (label.visibility === 'hide') return false;
  if (label.visibility === 'show-if-unread') return (label.unreadCount ?? 0) > 0;
  return true;
}

function withServiceColor(patch: LabelPatch): Record<string, unknown> {
  return typeof patch.color === 'string' ? { ...patch, color: colorForService(patch.color) } : { ...patch };
}

export function createMailLabelsStore(mailboxId: string, services: LabelServices | null): MailLabelsStore {
  const labels = ref<MailLabel[]>([]) as Ref<MailLabel[]>;
  const loading = ref(false);
  const error = ref<string | null>(null);
  const now = services?.now ?? Date.now;

  const bySlug = computed(() => new Map(labels.value.map((label) => [label.slug, label])));
  const byRootParent = computed(() => {
    const groups = new Map<string | null, MailLabel[]>();
    for (const label of labels.value) {
      const key = label.parentSlug ?? null;
      if (!groups.has(key)) groups.set(key, []);
      groups.get(key)!.push(label);
    }
    for (const list of groups.values()) list.sort((a, b) => (a.sortOrder ?? 0) - (b.sortOrder ?? 0));
    return groups;
  });
  const visibleLabels = computed(() => labels.value.filter(isVisibleLabel));

  // One key per new label's slug, with the record last sent under it: asking again after a lost
  // answer sends that record again and gets the label that was made. (The list read after the lost
  // answer may hold the label already, which would change the order and colour worked out below.)
  const creates = new Map<string, { key: CreateKey; record: NewLabelRecord }>();
  const createFor = (record: NewLabelRecord) => {
    const earlier = creates.get(record.slug);
    if (earlier?.key.unconfirmed && earlier.record.displayName === record.displayName && earlier.record.parentSlug === record.parentSlug) {
      return earlier;
    }
    const entry = { key: earlier?.key ?? new CreateKey(), record };
    creates.set(record.slug, entry);
    return entry;
  };

  let loadCounter = 0;
  async function reload(): Promise<void> {
    if (!services) return;
    loadCounter += 1;
    const mine = loadCounter;
    loading.value = true;
    error.value = null;
    try {
      const reply = await services.getLabels(mailboxId);
      if (mine !== loadCounter) return;
      labels.value = (Array.isArray(reply.labels) ? reply.labels : []).map((record) => normalizeLabel(record, mailboxId));
    } catch (failure) {
      if (mine === loadCounter) error.value = failureText(failure, String(failure));
    } finally {
      if (mine === loadCounter) loading.value = false;
    }
  }

  /**
   * A change at the service: a refusal is kept as the store's error and passed on to the caller.
   * Without an answer the change may have been made: the list is read again from the service.
   */
  async function call(run: () => Promise<unknown>): Promise<void> {
    if (!services) return;
    try {
      await run();
    } catch (failure) {
      error.value = failureText(failure, String(failure));
      if (answeredNothing(failure)) void reload();
      throw failure;
    }
  }

  const applyLabel = (messageId: string, slug: string) => call(() => services!.applyLabel(mailboxId, messageId, slug));
  const removeLabel = (messageId: string, slug: string) => call(() => services!.removeLabel(mailboxId, messageId, slug));

  async function createLabel(input: LabelInput): Promise<MailLabel> {
    const count = labels.value.length;
    const record = {
      slug: input.slug || slugifyLabel(input.displayName),
      displayName: input.displayName,
      color: input.color || paletteColorFor(count),
      parentSlug: input.parentSlug ?? null,
      visibility: input.visibility ?? 'show',
      showInMessageList: input.showInMessageList ?? true,
      showInImap: input.showInImap ?? true,
      sortOrder: count,
    } satisfies NewLabelRecord;
    let created: MailLabel | null = null;
    const { key, record: sent } = createFor(record);
    // A refused label is not listed: the pickers would offer a label the service does not know.
    await call(async () => {
      const reply = await services!.createLabel(mailboxId, { ...sent, color: colorForService(sent.color) }, key);
      if (reply?.label) created = normalizeLabel(reply.label, mailboxId);
    });
    // Without a mailbox (or a reply without the record) it is kept until the next reload.
    const label: MailLabel = created ?? { ...sent, _id: `local-${now()}`, mailboxId };
    // A retry answered with the label already made (and listed by a reload meanwhile) is listed once.
    labels.value = [...labels.value.filter((entry) => entry._id !== label._id), label];
    return label;
  }

  async function updateLabel(id: string, patch: LabelPatch): Promise<void> {
    const before = labels.value.find((label) => label._id === id);
    if (before) labels.value = labels.value.map((label) => (label._id === id ? { ...label, ...patch } : label));
    try {
      await call(async () => {
        const reply = await services!.updateLabel(mailboxId, id, withServiceColor(patch));
        if (!reply?.label) return;
        const merged = normalizeLabel(reply.label, mailboxId);
        labels.value = labels.value.map((label) => (label._id === id ? { ...label, ...merged } : label));
      });
    } catch (failure) {
      // The change shown at once goes back: the service keeps the label as it was. Without an
      // answer the list read again says what it keeps.
      if (before && !answeredNothing(failure)) labels.value = labels.value.map((label) => (label._id === id ? before : label));
      throw failure;
    }
  }

  async function deleteLabel(id: string): Promise<void> {
    await call(() => services!.deleteLabel(mailboxId, id));
    labels.value = labels.value.filter((label) => label._id !== id);
  }

  return {
    labels,
    loading,
    error,
    bySlug,
    byRootParent,
    visibleLabels,
    reload,
    applyLabel,
    removeLabel,
    createLabel,
    updateLabel,
    deleteLabel,
  };
}

const serviceCalls: LabelServices = {
  getLabels: (mailbox) => mailApi.getLabels(mailbox),
  createLabel: (mailbox, record, key) => mailApi.createLabel(mailbox, record, key),
  updateLabel: (mailbox, id, patch) => mailApi.updateLabel(mailbox, id, patch),
  deleteLabel: (mailbox, id) => mailApi.deleteLabel(mailbox, id),
  applyLabel: (mailbox, id, slug) => mailApi.applyLabel(mailbox, id, slug),
  removeLabel: (mailbox, id, slug) => mailApi.removeLabel(mailbox, id, slug),
};

const stores = new Map<string, MailLabelsStore>();

/** The labels store of a mailbox, created (and loaded once) on first use. */
export function useMailLabels(mailboxId: string | null | undefined): MailLabelsStore {
  const key = mailboxKey(mailboxId);
  let store = stores.get(key);
  if (!store) {
    store = createMailLabelsStore(key, key === ANONYMOUS_MAILBOX ? null : serviceCalls);
    stores.set(key, store);
    void store.reload();
  }
  return store;
}
