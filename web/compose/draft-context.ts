// Reopening a stored draft in a compose window: the draft's record from the service becomes the
// window's opening context.
import type { MailRecipient } from '@/data/addresses';
import type { ComposeContext, ComposeRecipient, ComposeWindow } from './keeper/kept-types';
import { splitRecipientText } from './recipient-text';

const PLACEHOLDER_SUBJECTS = new Set(['(draft)', '(no subject)']);

function recipientEntry(entry: unknown): ComposeRecipient | null {
  if (typeof entry === 'string') return entry.trim() || null;
  if (!entry || typeof entry !== 'object') return null;
  const record = entry as { email?: unknown; address?: unknown; name?: unknown };
  const email = typeof record.email === 'string' ? record.email : typeof record.address === 'string' ? record.address : '';
  if (!email.trim()) return null;
  const name = typeof record.name === 'string' ? record.name : '';
  const recipient: MailRecipient = name ? { email: email.trim(), name } : { email: email.trim() };
  return recipient;
}

/** A list, a JSON list in text, or a comma-separated text (a quoted name keeps its comma); empty entries dropped. */
export function draftRecipients(value: unknown): ComposeRecipient[] {
  let list: unknown[] = [];
  if (Array.isArray(value)) list = value;
  else if (typeof value === 'string') {
    const text = value.trim();
    if (text.startsWith('[')) {
      try {
        const parsed = JSON.parse(text) as unknown;
        list = Array.isArray(parsed) ? parsed : [];
      } catch {
        list = splitRecipientText(text);
      }
    } else {
      list = splitRecipientText(text);
    }
  }
  return list.map(recipientEntry).filter((entry): entry is ComposeRecipient => entry !== null);
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

/** A text-only draft as paragraphs: its lines kept, and its angle brackets shown, not parsed. */
export function textToHtml(text: string): string {
  if (!text) return '';
  return text
    .split(/\r?\n/)
    .map((line) => `<p>${line.replace(/[&<>"]/g, (char) => ESCAPES[char]) || '<br>'}</p>`)
    .join('');
}

export interface DraftOpening {
  mailboxId: string;
  accountEmail: string;
  accountName: string;
  accountDomain: string;
  signature: string;
}

export function draftComposeContext(draft: Record<string, unknown>, draftId: string, opening: DraftOpening): ComposeContext {
  const subject = typeof draft.subject === 'string' ? draft.subject.trim() : '';
  const html = typeof draft.html === 'string' ? draft.html : '';
  const text = typeof draft.text === 'string' ? draft.text : '';
  const context: ComposeContext = {
    mailboxId: opening.mailboxId,
    from: opening.accountEmail,
    signatureName: opening.accountName || opening.accountEmail,
    signatureDomain: opening.accountDomain,
    signatureMode: 'manual',
    initialTo: draftRecipients(draft.to),
    initialCc: draftRecipients(draft.cc),
    initialBcc: draftRecipients(draft.bcc),
    initialSubject: PLACEHOLDER_SUBJECTS.has(subject.toLowerCase()) ? '' : subject,
    initialBody: html || textToHtml(text),
    initialDraftId: draftId,
  };
  if (opening.signature) context.signature = opening.signature;
  return context;
}

export function findDraftWindow(windows: readonly ComposeWindow[], draftId: string): ComposeWindow | undefined {
  return windows.find((win) => win.context.initialDraftId === draftId);
}
