// The message a compose window holds: recipients, subject, body, the draft it was stored as and
// the sender picked. Later changes of the opening values are taken over, and a Cc or Bcc row
// that holds recipients stays in sight: what is sent is always what is shown.
import { computed, ref, watch, type Ref } from 'vue';
import type { MailRecipient } from '@/data/addresses';
import { toRecipients } from './compose-format';
import type { ComposeWindowValues } from './compose-window-props';
import type { ComposeRecipient } from './keeper/kept-types';
import type { WindowMessage } from './window-sends';

const sameList = (a: readonly MailRecipient[], b: readonly MailRecipient[]) => JSON.stringify(a) === JSON.stringify(b);

export function useComposeMessage(props: ComposeWindowValues) {
  const to = ref<MailRecipient[]>(toRecipients(props.initialTo));
  const cc = ref<MailRecipient[]>(toRecipients(props.initialCc));
  const bcc = ref<MailRecipient[]>(toRecipients(props.initialBcc));
  const showCc = ref(cc.value.length > 0);
  const showBcc = ref(bcc.value.length > 0);
  const ccShown = computed(() => showCc.value || cc.value.length > 0);
  const bccShown = computed(() => showBcc.value || bcc.value.length > 0);
  const subject = ref(props.initialSubject ?? '');
  const body = ref(props.initialBody ?? '');
  const draftId = ref(props.initialDraftId ?? '');
  const identity = ref(props.identityId ?? '');

  function followList(source: () => ComposeRecipient[] | undefined, target: Ref<MailRecipient[]>, row?: Ref<boolean>): void {
    watch(source, (next) => {
      const list = toRecipients(next);
      if (sameList(list, target.value)) return;
      target.value = list;
      if (row && list.length > 0) row.value = true;
    });
  }
  followList(() => props.initialTo, to);
  followList(() => props.initialCc, cc, showCc);
  followList(() => props.initialBcc, bcc, showBcc);
  watch(() => props.initialSubject, (next) => {
    if ((next ?? '') !== subject.value) subject.value = next ?? '';
  });
  watch(() => props.initialBody, (next) => {
    if ((next ?? '') !== body.value) body.value = next ?? '';
  });
  watch(() => props.initialDraftId, (next) => {
    if (next) draftId.value = next;
  });

  function current(): WindowMessage {
    return { to: to.value, cc: cc.value, bcc: bcc.value, subject: subject.value, body: body.value };
  }

  return { to, cc, bcc, showCc, showBcc, ccShown, bccShown, subject, body, draftId, identity, current };
}

export type ComposeMessage = ReturnType<typeof useComposeMessage>;
