// Show Original: the message's source lines in a window of their own. Everything is set
// as text, never written as markup, so neither the subject nor the body can inject into it.
import { t } from '@/i18n';
import type { ViewMessage } from './thread-model';
import { originalText } from './thread-model';

export interface OriginalDocument {
  title: string;
  text: string;
}

export function originalDocument(message: ViewMessage): OriginalDocument {
  return { title: t('thread.originalTitle', { subject: message.subject }), text: originalText(message) };
}

/**
 * Opens a new browser window with the source. Answers false where no window could be
 * opened (the desktop shell opens no second page, and pop-up blockers), so the caller
 * shows it in the page instead.
 */
export function openOriginalWindow(original: OriginalDocument, opener: Pick<Window, 'open'> = window): boolean {
  const win = opener.open('', '_blank');
  if (!win) return false;
  try {
    win.opener = null;
    const doc = win.document;
    doc.title = original.title;
    const pre = doc.createElement('pre');
    pre.style.cssText = 'font-family:monospace;font-size:13px;padding:20px;white-space:pre-wrap;word-break:break-word;margin:0';
    pre.textContent = original.text;
    doc.body.replaceChildren(pre);
    return true;
  } catch {
    win.close();
    return false;
  }
}
