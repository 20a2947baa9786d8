// Forwarding of incoming mail: off, waiting for the code sent to the other address, or on.
// The service holds the truth (including a request still waiting for its code), so the state
// is derived from its reply on every load and moved on by the replies of each operation.
import { reactive } from 'vue';
import { mailApi } from '@/api';
import { failureText } from '@/ui/toast/failure-text';
import { failureLine, failureToasts } from '@/ui/toast/no-answer';
import { useToast } from '@/ui/toast';

export type ForwardingDisposition = 'keep' | 'mark_read' | 'archive' | 'delete';
export type ForwardingState = 'idle' | 'pending-verification' | 'active';

export interface ForwardingStatus {
  forwarding?: { enabled?: boolean; address?: string; disposition?: string; verifiedAt?: string } | null;
  pending?: { address?: string; disposition?: string }[] | null;
}

/** The choices of the request form, in the order shown, with their short names for the active box. */
export const DISPOSITIONS: readonly { value: ForwardingDisposition; choiceKey: string; labelKey: string }[] = [
  { value: 'keep', choiceKey: 'forwardingView.dispositionKeepInbox', labelKey: 'forwardingView.dispositionLabelKeep' },
  { value: 'mark_read', choiceKey: 'forwardingView.dispositionMarkRead', labelKey: 'forwardingView.dispositionLabelMarkRead' },
  { value: 'archive', choiceKey: 'forwardingView.dispositionArchive', labelKey: 'forwardingView.dispositionLabelArchive' },
  { value: 'delete', choiceKey: 'forwardingView.dispositionDelete', labelKey: 'forwardingView.dispositionLabelDelete' },
];

/** The catalogue key of a disposition's short name; an unknown value is shown as it is. */
export function dispositionLabelKey(value: string): string | null {
  return DISPOSITIONS.find((entry) => entry.value === value)?.labelKey ?? null;
}

export interface ForwardingModel {
  state: ForwardingState;
  activeAddress: string;
  activeDisposition: string;
  verifiedAt: string;
  pendingAddress: string;
  requestForm: { address: string; disposition: string };
  code: string;
  errorText: string;
  loading: boolean;
  /** Why the last load failed; empty when it did not. The state is unknown then, not "off". */
  loadError: string;
  busy: boolean;
}

/** Applies a `getForwarding` reply to the model: a pending request wins over an old active one. */
export function applyForwardingStatus(model: ForwardingModel, status: ForwardingStatus | null | undefined): void {
  const pending = Array.isArray(status?.pending) ? status.pending.filter((entry) => entry && entry.address) : [];
  const forwarding = status?.forwarding;
  if (pending.length > 0) {
    model.state = 'pending-verification';
    model.pendingAddress = String(pending[0].address);
    model.requestForm.disposition = pending[0].disposition || 'keep';
    return;
  }
  if (forwarding?.enabled && forwarding.address) {
    model.state = 'active';
    model.activeAddress = forwarding.address;
    model.activeDisposition = forwarding.disposition || 'keep';
    model.verifiedAt = forwarding.verifiedAt ?? '';
    return;
  }
  model.state = 'idle';
}

type Translate = (key: string) => string;

export function useForwarding(mailboxId: () => string, t: Translate) {
  const toasts = failureToasts(useToast());
  const model = reactive<ForwardingModel>({
    state: 'idle',
    activeAddress: '',
    activeDisposition: 'keep',
    verifiedAt: '',
    pendingAddress: '',
    requestForm: { address: '', disposition: 'keep' },
    code: '',
    errorText: '',
    loading: false,
    loadError: '',
    busy: false,
  });

  async function busyWhile(work: () => Promise<void>): Promise<void> {
    // One change at a time: a second one before the first is answered would be sent as well.
    if (model.busy) return;
    model.errorText = '';
    model.busy = true;
    try {
      await work();
    } finally {
      model.busy = false;
    }
  }

  async function load(): Promise<void> {
    if (!mailboxId()) return;
    model.loading = true;
    model.errorText = '';
    model.loadError = '';
    try {
      applyForwardingStatus(model, await mailApi.getForwarding(mailboxId()));
    } catch (failure) {
      model.loadError = failureText(failure);
    } finally {
      model.loading = false;
    }
  }

  async function sendCode(): Promise<void> {
    model.errorText = '';
    const address = model.requestForm.address.trim().toLowerCase();
    if (!address) {
      model.errorText = t('forwardingView.errorEnterAddress');
      return;
    }
    await busyWhile(async () => {
      try {
        await mailApi.requestForwardingVerification(mailboxId(), { address, disposition: model.requestForm.disposition });
        model.pendingAddress = address;
        model.state = 'pending-verification';
        model.code = '';
      } catch (error) {
        model.errorText = failureLine(toasts, error, t('forwardingView.errorSendFailed'));
      }
    });
  }

  async function verify(): Promise<void> {
    model.errorText = '';
    const code = model.code.trim();
    if (!code) {
      model.errorText = t('forwardingView.errorEnterCode');
      return;
    }
    await busyWhile(async () => {
      try {
        const reply = await mailApi.verifyForwardingCode<NonNullable<ForwardingStatus['forwarding']>>(mailboxId(), {
          address: model.pendingAddress,
          code,
        });
        const forwarding = reply.forwarding ?? {};
        model.activeAddress = forwarding.address || model.pendingAddress;
        model.activeDisposition = forwarding.disposition || 'keep';
        model.verifiedAt = forwarding.verifiedAt ?? '';
        model.state = 'active';
        model.code = '';
        model.pendingAddress = '';
      } catch (error) {
        model.errorText = failureLine(toasts, error, t('forwardingView.errorInvalidCode'));
      }
    });
  }

  /**
   * Turns forwarding off, withdrawing a request that still waits for its code. Only the
   * service's yes changes the state: after a refusal the box stays as it was, with the reason.
   */
  async function turnOff(fallbackKey: string): Promise<void> {
    await busyWhile(async () => {
      try {
        await mailApi.disableForwarding(mailboxId());
        Object.assign(model, { state: 'idle', activeAddress: '', verifiedAt: '', pendingAddress: '', code: '' });
        model.requestForm.address = '';
      } catch (error) {
        model.errorText = failureLine(toasts, error, t(fallbackKey));
      }
    });
  }

  const cancelPending = () => turnOff('forwardingView.errorCancelFailed');
  const disable = () => turnOff('forwardingView.errorDisableFailed');

  return { model, load, sendCode, verify, cancelPending, disable };
}
