// The sends a compose window makes itself: confidential (a link instead of the message) and
// scheduled (held by the service until the chosen time). The root then only closes the window.
import type { MailRecipient } from '@/data/addresses';
import type { ConfidentialOptions } from './confidential';
import { composeHtmlToText, parsedAddressList } from './compose-format';
import type { ComposeAttachmentRef } from './keeper/kept-types';
import { composeText } from './texts';
import { failureText } from '@/ui/toast/failure-text';
import { unlessPageLeaves } from './keeper/kept-sends';
import { lookUpSend, sendOnce, type FoundSubmission, type SendCheck, type SendOutcome } from './send-outcome';

export interface WindowMessage {
  to: MailRecipient[];
  cc: MailRecipient[];
  bcc: MailRecipient[];
  subject: string;
  body: string;
}

export interface WindowSendServices {
  mailboxId(): string;
  /** The Message-ID the window's message was given when it was written. */
  messageId(): string;
  sendConfidential(mailboxId: string, message: Record<string, unknown>): Promise<unknown>;
  sendScheduled(mailboxId: string, message: Record<string, unknown>): Promise<unknown>;
  findSubmissions(mailboxId: string, messageId: string): Promise<FoundSubmission[]>;
  /** What the window shows about a send that got no answer; null clears it. */
  showCheck(check: SendCheck | null): void;
  /** A look-up the user asked for found the message sent: the window goes. */
  sentAfterCheck(): void;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  /** The send is on its way (true) or its outcome is known (false): the kept record follows. */
  sendRunning(running: boolean): void;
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

/** True when the message went out (or the service is found to have it). */
function settle(outcome: SendOutcome<unknown>, send: WindowSend, services: WindowSendServices, recheck: (failure: unknown) => void): boolean {
  switch (outcome.kind) {
    case 'done':
    case 'found':
      services.showCheck(null);
      services.toastSuccess(...send.sentToast);
      return true;
    case 'refused':
      services.showCheck(null);
      services.toastError(send.title, failureText(outcome.failure, send.failureText));
      return false;
    case 'not-sent':
      services.showCheck({ state: 'not-sent', reason: failureText(outcome.failure, send.failureText) });
      return false;
    case 'unsettled':
      services.showCheck({ state: 'unsettled', recheck: () => recheck(outcome.failure) });
      services.toastError(composeText('sendCheck.unsettledTitle'), composeText('sendCheck.unsettled'));
      return false;
  }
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
  const messageId = services.messageId();
  const find = () => services.findSubmissions(mailboxId, messageId);
  const recheck = async (failure: unknown) => {
    services.showCheck({ state: 'checking' });
    if (settle(await lookUpSend(find, failure), send, services, recheck)) services.sentAfterCheck();
  };
  services.showCheck(null);
  services.sendRunning(true);
  const outcome = await sendOnce(
    unlessPageLeaves(() => send.deliver(mailboxId, { ...addresses, subject: message.subject, html: message.body, text: composeHtmlToText(message.body), messageId })),
    find,
    () => services.showCheck({ state: 'checking' }),
  );
  services.sendRunning(false);
  return settle(outcome, send, services, recheck);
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
