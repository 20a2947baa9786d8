// The sends a compose window makes itself: confidential (a link instead of the message) and
// scheduled (held by the service until the chosen time). The root then only closes the window.
import type { MailRecipient } from '@/data/addresses';
import type { ConfidentialOptions } from './confidential';
import { composeHtmlToText, parsedAddressList } from './compose-format';
import type { ComposeAttachmentRef } from './keeper/kept-types';
import { composeText } from './texts';
import { failureText } from '@/ui/toast/failure-text';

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

interface WindowSend {
  /** The title of every toast about this send. */
  title: string;
  deliver(mailboxId: string, content: Record<string, unknown>): Promise<unknown>;
  failureText: string;
  sentToast: [string, string];
}

async function sendFromWindow(message: WindowMessage, send: WindowSend, services: WindowSendServices): Promise<boolean> {
  const mailboxId = services.mailboxId();
  if (!mailboxId) {
    services.toastError(send.title, composeText('compose.attachments.noMailbox'));
    return false;
  }
  const addresses = addressFields(message);
  if (!addresses.to) {
    services.toastError(send.title, composeText('compose.windowSends.noRecipient'));
    return false;
  }
  try {
    await send.deliver(mailboxId, { ...addresses, subject: message.subject, html: message.body, text: composeHtmlToText(message.body) });
  } catch (failure) {
    services.toastError(send.title, failureText(failure, send.failureText));
    return false;
  }
  services.toastSuccess(...send.sentToast);
  return true;
}

/** True when the message went out; the window then asks the root to close it. */
export function sendConfidentialMessage(message: WindowMessage, options: ConfidentialOptions, services: WindowSendServices): Promise<boolean> {
  return sendFromWindow(
    message,
    {
      title: composeText('compose.confidentialMode'),
      deliver: (mailboxId, content) =>
        services.sendConfidential(mailboxId, {
          ...content,
          expiresInDays: options.expiryDays,
          ...(options.passcodeEnabled ? { passcode: options.passcode } : {}),
        }),
      failureText: composeText('compose.windowSends.confidentialFailed'),
      sentToast: [composeText('compose.windowSends.confidentialSent'), composeText('compose.windowSends.confidentialSentBody')],
    },
    services,
  );
}

export function sendScheduledMessage(
  message: WindowMessage,
  sendAt: string,
  extra: { identityId?: string; attachments: ComposeAttachmentRef[] },
  services: WindowSendServices,
): Promise<boolean> {
  return sendFromWindow(
    message,
    {
      title: composeText('compose.windowSends.scheduledTitle'),
      deliver: (mailboxId, content) =>
        services.sendScheduled(mailboxId, {
          ...content,
          sendAt,
          ...(extra.identityId && extra.identityId !== 'fallback' ? { identityId: extra.identityId } : {}),
          ...(extra.attachments.length > 0 ? { attachments: extra.attachments } : {}),
        }),
      failureText: composeText('compose.windowSends.scheduleFailed'),
      sentToast: [composeText('compose.windowSends.scheduled'), composeText('compose.windowSends.scheduledBody')],
    },
    services,
  );
}
