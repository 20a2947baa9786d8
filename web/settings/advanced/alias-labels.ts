// The mailbox's labels offered in the alias editor, by display name, valued by slug.
import { ref } from 'vue';
import { mailApi } from '@/api';

export interface AliasLabel {
  slug: string;
  displayName?: string;
}

export function useAliasLabels(mailboxId: () => string) {
  const labels = ref<AliasLabel[]>([]);

  async function reload(): Promise<void> {
    if (!mailboxId()) return;
    try {
      const reply = await mailApi.getLabels<AliasLabel>(mailboxId());
      labels.value = Array.isArray(reply.labels) ? reply.labels.filter((label) => label && label.slug) : [];
    } catch {
      // The editor still offers "None"; the alias list reports its own failures.
    }
  }

  return { labels, reload };
}

export function labelOptions(labels: readonly AliasLabel[]): { value: string; label: string }[] {
  return [{ value: '', label: 'None' }, ...labels.map((label) => ({ value: label.slug, label: label.displayName || label.slug }))];
}
