// The mailbox's storage use as the data section shows it; read again when the mailbox changes.
import { computed, shallowRef, watch } from 'vue';
import { mailApi, type MailboxQuota } from '@/api';
import { i18n } from '@/i18n';
import { EMPTY_QUOTA, quotaView, type QuotaView } from '../profile/profile-model';

export function useStorageUsage(mailboxId: () => string) {
  // The reply is kept and worded on demand, so the figures follow a change of language.
  const reply = shallowRef<MailboxQuota | null>(null);
  const quota = computed<QuotaView>(() => (reply.value ? quotaView(reply.value, i18n.global.locale.value) : { ...EMPTY_QUOTA }));
  let loadSeq = 0;

  async function load(): Promise<void> {
    const id = mailboxId();
    if (!id) return;
    const seq = ++loadSeq;
    try {
      const loaded = await mailApi.getQuota(id);
      if (seq === loadSeq) reply.value = loaded;
    } catch {
      // The card keeps what it showed; the figures are only informative.
    }
  }

  watch(mailboxId, () => void load(), { immediate: true });
  return { quota, load };
}
