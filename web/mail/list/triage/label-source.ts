// Where the label picker gets a mailbox's labels. The workspace provides its labels store
// (useMailLabels) under `mailLabelsKey`; without one the picker keeps labels made in it
// locally, as the store does for a page without a mailbox.
import { inject, reactive, type InjectionKey } from 'vue';

/** The part of a mailbox label the picker shows and ticks. */
export interface PickerLabel {
  slug: string;
  displayName: string;
  color: string;
}

/** A reactive object (its `labels` unwrapped), so the picker follows the store's changes. */
export interface PickerLabelStore {
  readonly labels: readonly PickerLabel[];
  createLabel(input: { displayName: string }): Promise<PickerLabel> | PickerLabel;
}

export type MailLabelsLookup = (mailboxId: string | null | undefined) => PickerLabelStore;

export const mailLabelsKey: InjectionKey<MailLabelsLookup> = Symbol('mail-labels');

/** Lower case, blanks to "-", only a-z, 0-9, "-", "_" and "/", at most 60 characters. */
export function slugifyLabel(name: string): string {
  return name
    .toLowerCase()
    .trim()
    .replace(/\s+/g, '-')
    .replace(/[^a-z0-9\-_/]/g, '')
    .slice(0, 60);
}

const FALLBACK_COLOR = '#9ca3af';

function localLabelStore(): PickerLabelStore {
  const store = reactive({
    labels: [] as PickerLabel[],
    createLabel(input: { displayName: string }): PickerLabel {
      const label = { slug: slugifyLabel(input.displayName), displayName: input.displayName, color: FALLBACK_COLOR };
      store.labels.push(label);
      return label;
    },
  });
  return store;
}

/** The provided lookup, else one local store per mailbox id for this component's life. */
export function injectLabelLookup(): MailLabelsLookup {
  const provided = inject(mailLabelsKey, null);
  if (provided) return provided;
  const local = new Map<string, PickerLabelStore>();
  return (mailboxId) => {
    const key = mailboxId ?? '';
    if (!local.has(key)) local.set(key, localLabelStore());
    return local.get(key)!;
  };
}

/** Slugs ticked now but not at first, and those ticked at first but not now. */
export function labelSelectionChanges(
  initial: readonly string[],
  ticked: readonly string[],
): { added: string[]; removed: string[] } {
  return {
    added: ticked.filter((slug, index) => !initial.includes(slug) && ticked.indexOf(slug) === index),
    removed: initial.filter((slug, index) => !ticked.includes(slug) && initial.indexOf(slug) === index),
  };
}
