// The sends a compose window makes itself: confidential (a link instead of the message) and
// scheduled (held by the service until the chosen time). The root then only closes the window.
import type { MailRecipient } from '@/data/addresses';
import type { ConfidentialOptions } from './confidential';
import { parsedAddressList, stripTags } from './compose-format';
import type { ComposeAttachmentRef } from './send-seam';
import { failureMessage } from './undo-send';

export interface WindowMessage {
  to: MailRecipient[];
  cc: MailRecipient[];
  bcc: MailRecipient[];
  subject: string;
  body: string;
}

export interface WindowSendServices {
  mailboxId(): string;
  sendConfidential(mailboxId: string, message: Record<string, unknown>): Promise<unknown>;
  sendScheduled(mailboxId: string, message: Record<string, unknown>): Promise<unknown>;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
}

function addressFields(message: WindowMessage): Record<string, string> {
  const fields: Record<string, string> = {};
  for (const key of ['to', 'cc', 'bcc'] as const) {
    const list = parsedAddressList(message[key]);
    if (list) fields[key] = list;
  }
  return fields;
}

/** True when the message went out; the window then asks the root to close it. */
export async function sendConfidentialMessage(
  message: WindowMessage,
  options: ConfidentialOptions,
  services: WindowSendServices,
): Promise<boolean> {
  const title = 'Confidential mode';
  const mailboxId = services.mailboxId();
  if (!mailboxId) {
    services.toastError(title, 'Missing mailbox context');
    return false;
  }
  const addresses = addressFields(message);
  if (!addresses.to) {
    services.toastError(title, 'Add at least one recipient');
    return false;
  }
  try {
    await services.sendConfidential(mailboxId, {
      ...addresses,
      subject: message.subject,
      html: message.body,
      text: stripTags(message.body),
      expiresInDays: options.expiryDays,
      ...(options.passcodeEnabled ? { passcode: options.passcode } : {}),
    });
  } catch (failure) {
    services.toastError(title, failureMessage(failure) || 'Failed to send');
    return false;
  }
  services.toastSuccess('Confidential message sent', 'Recipients will see a link to view the message');
  return true;
}

export async function sendScheduledMessage(
  message: WindowMessage,
  sendAt: string,
  extra: { identityId?: string; attachments: ComposeAttachmentRef[]; uploading: boolean },
  services: WindowSendServices,
): Promise<boolean> {
  const title = 'Scheduled send';
  const mailboxId = services.mailboxId();
  if (!mailboxId) {
    services.toastError(title, 'Missing mailbox context');
    return false;
  }
  const addresses = addressFields(message);
  if (!addresses.to) {
    services.toastError(title, 'Add at least one recipient');
    return false;
  }
  if (extra.uploading) {
    services.toastError('Please wait', 'Attachments are still uploading');
    return false;
  }
  try {
    await services.sendScheduled(mailboxId, {
      ...addresses,
      subject: message.subject,
      html: message.body,
      text: stripTags(message.body),
      sendAt,
      ...(extra.identityId && extra.identityId !== 'fallback' ? { identityId: extra.identityId } : {}),
      ...(extra.attachments.length > 0 ? { attachments: extra.attachments } : {}),
    });
  } catch (failure) {
    services.toastError(title, failureMessage(failure) || 'Failed to schedule');
    return false;
  }
  services.toastSuccess('Scheduled', 'Your message will be sent at the scheduled time');
  return true;
}
