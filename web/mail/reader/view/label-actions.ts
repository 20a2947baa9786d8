// How the view applies and removes labels. The workspace provides its labels store here;
// without one the mail service is called directly.
import { inject, type InjectionKey } from 'vue';
import { mailApi } from '@/api';

export interface MailLabelActions {
  applyLabel(mailboxId: string, messageId: string, slug: string): Promise<unknown>;
  removeLabel(mailboxId: string, messageId: string, slug: string): Promise<unknown>;
}

export const mailLabelActionsKey: InjectionKey<MailLabelActions> = Symbol('mail-label-actions');

const serviceLabelActions: MailLabelActions = {
  applyLabel: (mailboxId, messageId, slug) => mailApi.applyLabel(mailboxId, messageId, slug),
  removeLabel: (mailboxId, messageId, slug) => mailApi.removeLabel(mailboxId, messageId, slug),
};

export function injectLabelActions(): MailLabelActions {
  return inject(mailLabelActionsKey, serviceLabelActions);
}
