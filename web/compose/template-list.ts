// Templates as the picker lists them: the service's own when it has any, else those kept in
// the mailbox settings; and a new one made from the message being written.
import type { MailTemplate } from '@/data/mailbox-settings';
import { sanitizeHtml } from '@/data/sanitize';
import { composeText } from './texts';

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

/** The service's reply as templates; anything that is not a record is left out. */
export function serviceTemplates(reply: unknown): MailTemplate[] {
  const list = (reply as { templates?: unknown } | null | undefined)?.templates;
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry): entry is Record<string, unknown> => Boolean(entry) && typeof entry === 'object')
    .map((entry) => ({ id: String(entry.id ?? ''), name: textOf(entry.name), subject: textOf(entry.subject), html: textOf(entry.html) }));
}

/** The service's list when it is not empty, else the settings' list. */
export function shownTemplates(service: readonly MailTemplate[], settings: readonly MailTemplate[]): MailTemplate[] {
  return service.length > 0 ? [...service] : [...settings];
}

export function templateTitle(template: Partial<MailTemplate>): string {
  return template.name || template.subject || composeText('compose.seam.untitled');
}

export function templateSubjectLine(template: Partial<MailTemplate>): string {
  return template.subject || composeText('compose.templates.noSubject');
}

/**
 * What applying a template hands the window: each part empty when the template has none. The
 * body enters the body model as it will be sent, so it is sanitised here, not only when an
 * editor loads it.
 */
export function templateContent(template: Partial<MailTemplate>): { subject: string; html: string } {
  return { subject: template.subject ?? '', html: sanitizeHtml(template.html ?? '') };
}

/** A template of the current message, or null when there is nothing to keep. */
export function templateFromMessage(subject: string, html: string, now: number): MailTemplate | null {
  const trimmed = subject.trim();
  if (!trimmed && !html) return null;
  return { id: `tpl-${now}`, name: trimmed || composeText('compose.templates.untitledTemplate'), subject: trimmed, html };
}
