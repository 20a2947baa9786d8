// The editing pattern of sections that change fields of the settings record: controls edit a
// deep copy, a snapshot tells whether anything differs, and a new record from the store (after
// a save, the first load or another writer) replaces the copy and the snapshot.
import { computed, ref, watch, type ComputedRef, type Ref } from 'vue';
import type { MailboxSettings } from '@/data/mailbox-settings';

export function deepCopy(settings: MailboxSettings | undefined | null): MailboxSettings {
  return JSON.parse(JSON.stringify(settings ?? {})) as MailboxSettings;
}

/** The JSON text of the named fields, always in the order given. */
export function fieldsText(record: Record<string, unknown>, fields: readonly string[]): string {
  return JSON.stringify(Object.fromEntries(fields.map((field) => [field, record[field]])));
}

export interface RecordSectionOptions {
  /** Fills what the controls need but the record may lack, on every fresh copy. */
  prepare?: (copy: MailboxSettings) => void;
  /** The text compared for dirtiness, of the edit copy as it stands. */
  describe: (copy: MailboxSettings) => string;
  /** The text of the stored state, when it is not `describe` of the fresh copy. */
  describeStored?: (copy: MailboxSettings) => string;
}

export interface RecordSection {
  editCopy: Ref<MailboxSettings>;
  dirty: ComputedRef<boolean>;
  /** Back to the store's record; the snapshot stays, so the section is clean again. */
  cancel(): void;
  /** A copy of the whole edit copy, for the save event. */
  saveCopy(): MailboxSettings;
}

export function useRecordSection(settings: () => MailboxSettings | undefined, options: RecordSectionOptions): RecordSection {
  const freshCopy = () => {
    const copy = deepCopy(settings());
    options.prepare?.(copy);
    return copy;
  };
  const editCopy = ref(freshCopy()) as Ref<MailboxSettings>;
  const snapshot = ref('');
  const takeSnapshot = () => {
    snapshot.value = (options.describeStored ?? options.describe)(editCopy.value);
  };
  takeSnapshot();

  watch(settings, () => {
    editCopy.value = freshCopy();
    takeSnapshot();
  });

  const dirty = computed(() => options.describe(editCopy.value) !== snapshot.value);

  return {
    editCopy,
    dirty,
    cancel: () => {
      editCopy.value = freshCopy();
    },
    saveCopy: () => deepCopy(editCopy.value),
  };
}
