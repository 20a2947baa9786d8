// Other users of the service who may work in this mailbox: listed, invited and revoked through
// the service. Revoked entries stay listed with their status.
import { createUnconfirmed, unconfirmedCreateText, useCreateKeys } from '@/app/create-attempt';
import { reactive, ref } from 'vue';
import { mailApi } from '@/api';
import {
  NEW_DELEGATE_PERMISSIONS,
  normalizeDelegateAddress,
  type DelegatePermissions,
  type MailDelegate,
  type Translate,
} from './data-format';
import { failureText } from '@/ui/toast/failure-text';
import { failureLine, failureToasts } from '@/ui/toast/no-answer';
import { useToast } from '@/ui/toast';
import { useTimedText } from './timed-text';
import { isPending, recordKey, whilePending } from '@/mail/pending';

export const DELEGATE_STATUS_MS = 3500;

export const delegateKey = (delegate: MailDelegate) => recordKey('delegate', delegate._id);

export function useDelegates(mailboxId: () => string, t: Translate) {
  const delegates = ref<MailDelegate[]>([]);
  const loading = ref(false);
  /** Why the list could not be loaded: "No delegates yet" is said only when the service said so. */
  const loadError = ref('');
  /** True while an invitation is on its way: the button must not send it twice. */
  const adding = ref(false);
  const newAddress = ref('');
  const newPermissions = reactive<DelegatePermissions>({ ...NEW_DELEGATE_PERMISSIONS });
  const status = useTimedText(DELEGATE_STATUS_MS);
  let loadSeq = 0;

  async function load(): Promise<void> {
    const id = mailboxId();
    const seq = ++loadSeq;
    loading.value = true;
    let list: MailDelegate[] = [];
    let failed = '';
    try {
      if (id) list = (await mailApi.listDelegates<MailDelegate>(id)).delegates ?? [];
    } catch (failure) {
      failed = failureText(failure);
    }
    // A reply for a mailbox that is no longer shown must not replace the current list.
    if (seq !== loadSeq) return;
    loadError.value = failed;
    if (!failed) delegates.value = Array.isArray(list) ? list : [];
    loading.value = false;
  }

  // One key per invited address: inviting it again after a lost answer adds the delegate once.
  const inviteKey = useCreateKeys();

  async function add(): Promise<void> {
    if (adding.value) return;
    const delegateEmail = normalizeDelegateAddress(newAddress.value);
    if (!delegateEmail) {
      status.show(t('dataView.enterAnEmail'), true);
      return;
    }
    adding.value = true;
    try {
      const id = mailboxId();
      await mailApi.addDelegate(id, { delegateEmail, permissions: { ...newPermissions } }, inviteKey(`${id}\n${delegateEmail}`));
      newAddress.value = '';
      status.show(t('dataView.delegateInvited'));
      await load();
    } catch (failure) {
      status.show(createUnconfirmed(failure) ? unconfirmedCreateText('delegate') : failureText(failure, t('dataView.failedToAddDelegate')), true);
    } finally {
      adding.value = false;
    }
  }

  /** Revokes once: while the service has not answered, the delegate is busy and a second press sends nothing. */
  async function revoke(delegate: MailDelegate): Promise<void> {
    const key = delegateKey(delegate);
    if (isPending(key)) return;
    await whilePending([key], async () => {
      try {
        await mailApi.revokeDelegate(delegate._id);
        status.show(t('dataView.delegateRevoked'));
        await load();
      } catch (failure) {
        status.show(failureLine(failureToasts(useToast()), failure, t('dataView.failedToRevoke')), true);
      }
    });
  }

  return {
    delegates,
    loading,
    loadError,
    adding,
    newAddress,
    newPermissions,
    status: status.text,
    statusIsError: status.isError,
    load,
    add,
    revoke,
  };
}
