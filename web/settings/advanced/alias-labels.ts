// The mailbox's labels offered in the alias editor, by display name, valued by slug. They come
// from the workspace's labels store, so a label made in the sidebar is offered at once.
import { computed } from 'vue';
import type { Translate } from '@/i18n/format';
import { useMailLabels } from '@/mail/workspace/labels';

export interface AliasLabel {
  slug: string;
  displayName?: string;
}

export function useAliasLabels(mailboxId: () => string) {
  const store = computed(() => useMailLabels(mailboxId() || null));
  const labels = computed<AliasLabel[]>(() => store.value.labels.value.filter((label) => label.slug));
  // Failures stay in the store; the editor still offers "None".
  const reload = () => (mailboxId() ? store.value.reload() : Promise.resolve());
  return { labels, reload };
}

export function labelOptions(labels: readonly AliasLabel[], t: Translate): { value: string; label: string }[] {
  return [{ value: '', label: t('aliases.noLabel') }, ...labels.map((label) => ({ value: label.slug, label: label.displayName || label.slug }))];
}
