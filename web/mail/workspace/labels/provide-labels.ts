// Hands the workspace's labels stores to the label picker and the reader below the page, so
// that a label made or applied anywhere shows everywhere.
import { provide, reactive } from 'vue';
import { mailLabelsKey, type PickerLabelStore } from '@/mail/list/triage/label-source';
import { mailLabelActionsKey } from '@/mail/reader/view/label-actions';
import { useMailLabels } from './mail-labels';

export function provideMailLabels(): void {
  const views = new Map<string, PickerLabelStore>();
  provide(mailLabelsKey, (mailboxId) => {
    const key = mailboxId || '';
    let view = views.get(key);
    if (!view) {
      const store = useMailLabels(mailboxId);
      view = reactive({ labels: store.labels, createLabel: store.createLabel }) as PickerLabelStore;
      views.set(key, view);
    }
    return view;
  });
  provide(mailLabelActionsKey, {
    applyLabel: (mailboxId, messageId, slug) => useMailLabels(mailboxId).applyLabel(messageId, slug),
    removeLabel: (mailboxId, messageId, slug) => useMailLabels(mailboxId).removeLabel(messageId, slug),
  });
}
