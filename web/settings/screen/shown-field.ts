// A control bound to one field of a section's edit copy: it shows a fixed value while the record
// lacks the field and writes the field only when the user picks something.
import { computed, type Ref, type WritableComputedRef } from 'vue';
import type { MailboxSettings } from '@/data/mailbox-settings';

export function shownField<T>(editCopy: Ref<MailboxSettings>, name: string, shownWhenAbsent: T): WritableComputedRef<T> {
  return computed<T>({
    get: () => {
      const value = editCopy.value[name];
      return value === undefined || value === null ? shownWhenAbsent : (value as T);
    },
    set: (value) => {
      editCopy.value[name] = value;
    },
  });
}
