// The mail page's account: who is signed in, their mailbox and its settings, and the profile
// (signature) new mail starts from.
import { computed, ref } from 'vue';
import { mailApi } from '@/api';
import { isDesktopShell } from '@/app/platform';
import { useWebmailAccounts } from '@/data/accounts';
import { useMailboxSettings } from '@/data/mailbox-settings';
import { resolveOfflineMode } from '@/data/offline';

export function usePageAccount() {
  const accounts = useWebmailAccounts();
  const currentUser = computed(() => {
    const account = accounts.activeAccount.value;
    return {
      email: account?.email ?? '',
      name: account?.name ?? '',
      domain: account?.domain ?? '',
      mailboxId: account?.mailboxId ?? '',
      domainId: account?.domainId ?? '',
    };
  });
  const mailboxId = computed(() => currentUser.value.mailboxId);
  const settings = computed(() => useMailboxSettings(mailboxId.value || null).settings.value);
  const profile = ref({ signature: '', signatureMode: 'manual' });

  /** The desktop keeps the whole mailbox offline: lists come from the local copy. */
  const isFullLocalMode = () => isDesktopShell() && resolveOfflineMode(settings.value.offline) === 'full';

  async function loadProfile(): Promise<void> {
    try {
      const { mailbox } = await mailApi.getMailbox<Record<string, unknown>>(mailboxId.value);
      profile.value = {
        signature: typeof mailbox.signature === 'string' ? mailbox.signature : '',
        signatureMode: typeof mailbox.signatureMode === 'string' ? mailbox.signatureMode : 'manual',
      };
    } catch (failure) {
      console.error('Failed to load mailbox settings:', failure);
    }
  }

  return { accounts, currentUser, mailboxId, settings, profile, isFullLocalMode, loadProfile };
}

export type PageAccount = ReturnType<typeof usePageAccount>;
