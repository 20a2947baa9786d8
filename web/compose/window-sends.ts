// The sends a compose window makes itself: confidential (a link instead of the message) and
// scheduled (held by the service until the chosen time). The root then only closes the window.
import type { MailRecipient } from '@/data/addresses';
import type { ConfidentialOptions } from './confidential';
import { composeHtmlToText, parsedAddressList } from './compose-format';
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

interface WindowSend {
  /** The title of every toast about this send. */
  title: string;
  /** A reason to hold the send once the recipients are known: the toast's title and text. */
  hold?: () => [string, string] | null;
  deliver(mailboxId: string, content: Record<string, unknown>): Promise<unknown>;
  failureText: string;
  sentToast: [string, string];
}

async function sendFromWindow(message: WindowMessage, send: WindowSend, services: WindowSendServices): Promise<boolean> {
  const mailboxId = services.mailboxId();
  if (!mailboxId) {
    services.toastError(send.title, 'Missing mailbox context');
    return false;
  }
  const addresses = addressFields(message);
  if (!addresses.to) {
    services.toastError(send.title, 'Add at least one recipient');
    return false;
  }
  const held = send.hold?.();
  if (held) {
    services.toastError(...held);
    return false;
  }
  try {
    await send.deliver(mailboxId, { ...addresses, subject: message.subject, html: message.body, text: composeHtmlToText(message.body) });
  } catch (failure) {
    services.toastError(send.title, failureMessage(failure) || send.failureText);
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
      title: 'Confidential mode',
      deliver: (mailboxId, content) =>
        services.sendConfidential(mailboxId, {
          ...content,
          expiresInDays: options.expiryDays,
          ...(options.passcodeEnabled ? { passcode: options.passcode } : {}),
        }),
      failureText: 'Failed to send',
      sentToast: ['Confidential message sent', 'Recipients will see a link to view the message'],
    },
    services,
  );
}

export function sendScheduledMessage(
  message: WindowMessage,
  sendAt: string,
  extra: { identityId?: string; attachments: ComposeAttachmentRef[]; uploading: boolean },
  services: WindowSendServices,
): Promise<boolean> {
  return sendFromWindow(
    message,
    {
      title: 'Scheduled send',
      hold: () => (extra.uploading ? ['Please wait', 'Attachments are still uploading'] : null),
      deliver: (mailboxId, content) =>
        services.sendScheduled(mailboxId, {
          ...content,
          sendAt,
          ...(extra.identityId && extra.identityId !== 'fallback' ? { identityId: extra.identityId } : {}),
          ...(extra.attachments.length > 0 ? { attachments: extra.attachments } : {}),
        }),
      failureText: 'Failed to schedule',
      sentToast: ['Scheduled', 'Your message will be sent at the scheduled time'],
    },
    services,
  );
}
