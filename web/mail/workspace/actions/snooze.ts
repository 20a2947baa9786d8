// Snoozing from the list: the conversation leaves the folder until the chosen time.
import { reportFailure } from '@/ui/toast/no-answer';
import { forEachMessage } from '../message-steps';
import type { ActionContext } from './context';

/** A snooze time as the toast shows it: short month, day, hour and two-digit minute. */
export function snoozeWhen(iso: string, locale: string): string {
  const date = new Date(iso);
  try {
    return date.toLocaleString(locale || undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  } catch {
    return date.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  }
}

export function useSnoozeAction(context: ActionContext) {
  const { layout, services, t } = context;

  /** The snooze picker's choice; a choice without a time (the picker offers none) does nothing. */
  async function snoozeFromList(id: string, at: string | null, messageIds?: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout() || !at) return;
    const awaken = new Date(at);
    if (Number.isNaN(awaken.getTime())) return;
    const iso = awaken.toISOString();
    const targets = context.targetsOf(messageIds && messageIds.length > 0 ? messageIds : [id]);
    if (targets.length === 0) return;
    // The one message request that names the folder by its slug.
    const folder = context.activeFolder();
    const outcome = await forEachMessage(targets, ({ id }) => services.snoozeMessage(mailboxId, id, iso, folder), {
      logText: 'Snooze failed for',
      stopAtFirstFailure: true,
    });
    const snoozed = outcome.done.map((target) => target.id);
    if (outcome.failed.length > 0) {
      reportFailure(services, t('mailActions.snoozeFailed'), outcome.firstError, t('mailActions.snoozeFailedHint'));
      // Messages of the conversation that did snooze have left the folder all the same.
      if (snoozed.length > 0) {
        context.removeFromCurrentList(snoozed);
        services.refresh();
      }
      return;
    }
    context.removeFromCurrentList(snoozed);
    services.toastSuccess(t('toasts.snoozedTitle'), t('toasts.snoozedBack', { when: snoozeWhen(iso, services.locale()) }));
    services.refresh();
  }

  return { snoozeFromList };
}
