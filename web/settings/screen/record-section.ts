// The editing pattern of sections that change fields of the settings record: controls edit a
// deep copy, a snapshot tells whether anything differs, and a new record from the store (after
// a save, the first load or another writer) replaces the copy and the snapshot. A save hands on
// only the section's own fields, so it never writes back what another section or another
// device changed meanwhile.
import { computed, ref, watch, type ComputedRef, type Ref } from 'vue';
import type { MailboxSettings, MailboxSettingsPatch } from '@/data/mailbox-settings';
import { holdUnsavedWork } from '@/app/unsaved-work';

export function deepCopy(settings: MailboxSettings | undefined | null): MailboxSettings {
  return JSON.parse(JSON.stringify(settings ?? {})) as MailboxSettings;
}

/** The JSON text of the named fields, always in the order given. */
export function fieldsText(record: Record<string, unknown>, fields: readonly string[]): string {
  return JSON.stringify(Object.fromEntries(fields.map((field) => [field, record[field]])));
}

export interface RecordSectionOptions {
  /** The record fields the section edits, in the order they are compared. */
  fields: readonly string[];
  /** Fills what the controls need but the record may lack, on every fresh copy. */
  prepare?: (copy: MailboxSettings) => void;
  /** The text compared for dirtiness, of the edit copy as it stands; its fields by default. */
  describe?: (copy: MailboxSettings) => string;
  /** The text of the stored state, when it is not `describe` of the fresh copy. */
  describeStored?: (copy: MailboxSettings) => string;
}

export interface RecordSection {
  editCopy: Ref<MailboxSettings>;
  dirty: ComputedRef<boolean>;
  /** Back to the store's record; the snapshot stays, so the section is clean again. */
  cancel(): void;
  /** The section's own fields of the edit copy (absent ones left out), for the save event. */
  savePatch(): MailboxSettingsPatch;
}

export function useRecordSection(settings: () => MailboxSettings | undefined, options: RecordSectionOptions): RecordSection {
  const freshCopy = () => {
    const copy = deepCopy(settings());
    options.prepare?.(copy);
    return copy;
  };
  const describe = options.describe ?? ((copy: MailboxSettings) => fieldsText(copy, options.fields));
  const editCopy = ref(freshCopy()) as Ref<MailboxSettings>;
  const snapshot = ref('');
  const takeSnapshot = () => {
    snapshot.value = (options.describeStored ?? describe)(editCopy.value);
  };
  takeSnapshot();

  watch(settings, () => {
    editCopy.value = freshCopy();
    takeSnapshot();
  });

  const dirty = computed(() => describe(editCopy.value) !== snapshot.value);
  // Edits not yet stored keep the page from being rebuilt under them.
  holdUnsavedWork(() => dirty.value);

  return {
    editCopy,
    dirty,
    cancel: () => {
      editCopy.value = freshCopy();
    },
    savePatch: () => {
      const copy = deepCopy(editCopy.value) as Record<string, unknown>;
      return Object.fromEntries(options.fields.filter((field) => copy[field] !== undefined).map((field) => [field, copy[field]])) as MailboxSettingsPatch;
    },
  };
}
