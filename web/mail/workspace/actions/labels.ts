// Labels put on or taken off messages from the list, the label sheet and the keys.
import { forEachMessage } from '../message-steps';
import { reportBatch } from './batch-report';
import type { ActionContext } from './context';

export function useLabelActions(context: ActionContext) {
  const { layout, services } = context;

  async function changeLabels(kind: 'apply' | 'remove', id: string, slugs: readonly string[], messageIds?: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    const ids = messageIds && messageIds.length > 0 ? messageIds : [id];
    const changes = ids.flatMap((messageId) => slugs.map((slug) => ({ id: messageId, slug })));
    const outcome = await forEachMessage(
      changes,
      (change) => (kind === 'apply' ? services.applyLabel(mailboxId, change.id, change.slug) : services.removeLabel(mailboxId, change.id, change.slug)),
      { logText: `[labels] ${kind}Label failed for`, nameOf: (change) => `${change.id}/${change.slug}` },
    );
    // The labels show after the next load; only a refusal is told now.
    reportBatch(services, kind === 'apply' ? 'labelApply' : 'labelRemove', { done: outcome.done.length, total: changes.length, firstError: outcome.firstError }, () => {});
  }

  const applyLabels = (id: string, slugs: readonly string[], messageIds?: readonly string[]) => changeLabels('apply', id, slugs, messageIds);
  const removeLabels = (id: string, slugs: readonly string[], messageIds?: readonly string[]) => changeLabels('remove', id, slugs, messageIds);

  return { applyLabels, removeLabels };
}
