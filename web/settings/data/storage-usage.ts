// The mailbox's storage use as the data section shows it; read again when the mailbox changes.
import { ref, watch } from 'vue';
import { mailApi } from '@/api';
import { EMPTY_QUOTA, quotaView, type QuotaView } from '../profile/profile-model';

export function useStorageUsage(mailboxId: () => string) {
  const quota = ref<QuotaView>({ ...EMPTY_QUOTA });
  let loadSeq = 0;

  async function load(): Promise<void> {
    const id = mailboxId();
    if (!id) return;
    const seq = ++loadSeq;
    try {
      const reply = await mailApi.getQuota(id);
      if (seq === loadSeq) quota.value = quotaView(reply);
    } catch {
      // The card keeps what it showed; the figures are only informative.
    }
  }

  watch(mailboxId, () => void load(), { immediate: true });
  return { quota, load };
}
