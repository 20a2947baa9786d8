// Text work of the composer: address lists for the service, the text part of a message, sizes
// and blocked file names, the quota line and where signatures and templates go in the body.
import { formatAddress, parseAddress, type MailRecipient } from '@/data/addresses';
import type { ComposeRecipient } from './keeper/kept-types';
import { composeText } from './texts';
import { currentLocale } from '@/i18n';

/** Recipients as the window holds them; texts that do not parse are dropped. */
export function toRecipients(entries: readonly ComposeRecipient[] | undefined): MailRecipient[] {
  const list: MailRecipient[] = [];
  for (const entry of entries ?? []) {
    if (typeof entry === 'string') {
      const parsed = parseAddress(entry);
      if (parsed) list.push(parsed);
    } else if (entry && typeof entry.email === 'string' && entry.email) {
      list.push(entry.name ? { email: entry.email, name: entry.name } : { email: entry.email });
    }
  }
  return list;
}

/** The service's address list text, or undefined for an empty list (left out of the request). */
export function addressList(recipients: readonly MailRecipient[] | undefined): string | undefined {
  const text = (recipients ?? []).map(formatAddress).join(', ');
  return text || undefined;
}

/** A list re-parsed chip by chip, as the confidential and scheduled sends take it. */
export function parsedAddressList(recipients: readonly MailRecipient[] | undefined): string | undefined {
  const parsed = (recipients ?? []).map((entry) => parseAddress(formatAddress(entry))).filter((entry) => entry !== null);
  return addressList(parsed);
}

// Closing one of these ends a line of the text part.
const LINE_END_ELEMENTS = new Set(['P', 'DIV', 'LI', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE']);
// Their content is never text a reader sees.
const SILENT_ELEMENTS = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'HEAD']);

function collectText(node: Node, out: string[], lineBreaks: boolean): void {
  if (node.nodeType === Node.TEXT_NODE) {
    out.push(node.nodeValue ?? '');
    return;
  }
  if (!(node instanceof Element)) return;
  if (SILENT_ELEMENTS.has(node.tagName)) return;
  if (node.tagName === 'BR') {
    if (lineBreaks) out.push('\n');
    return;
  }
  for (const child of Array.from(node.childNodes)) collectText(child, out, lineBreaks);
  if (lineBreaks && LINE_END_ELEMENTS.has(node.tagName)) out.push('\n');
}

// Parsed by the engine, so "&amp;" reads "&" and a "<" typed as text stays a "<".
function htmlText(html: string, lineBreaks: boolean): string {
  if (!html) return '';
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const out: string[] = [];
  collectText(doc.body, out, lineBreaks);
  return out.join('');
}

/** The text part of a sent message: a newline per line break and closed block, entities decoded. */
export function composeHtmlToText(html: string): string {
  return htmlText(html, true);
}

/** The text of an HTML body with every tag removed and entities decoded. */
export function stripTags(html: string): string {
  return htmlText(html, false);
}

/** A file's size in the language's own decimal mark: "1.5 KB", "1,5 KB" in German. */
export function formatSize(size: number | undefined, locale: string = currentLocale()): string {
  const tenths = (value: number) => new Intl.NumberFormat(locale, { maximumFractionDigits: 1, useGrouping: false }).format(value);
  if (!size) return '0 B';
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${tenths(size / 1024)} KB`;
  return `${tenths(size / (1024 * 1024))} MB`;
}

// Files that run when opened on the recipient's machine.
export const BLOCKED_EXTENSIONS: ReadonlySet<string> = new Set([
  'exe', 'bat', 'cmd', 'com', 'scr', 'vbs', 'vbe', 'js', 'jse', 'wsf', 'wsh', 'ps1', 'msi', 'jar', 'iso', 'lnk', 'dll',
]);

export function isBlockedFileName(name: string): boolean {
  const dot = name.lastIndexOf('.');
  if (dot === -1) return false;
  return BLOCKED_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

export interface SendQuota {
  limit?: number;
  sentToday?: number;
}

/** sent ÷ limit: 0 while either is unknown, 1 when sending is disabled (limit 0). */
export function quotaRatio({ limit, sentToday }: SendQuota): number {
  if (limit === undefined) return 0;
  if (limit === 0) return 1;
  if (sentToday === undefined) return 0;
  return sentToday / limit;
}

/** The line beside the buttons, or empty when there is nothing worth saying. */
export function quotaLine(quota: SendQuota): string {
  if (quota.limit === 0) return composeText('compose.quota.disabled');
  const ratio = quotaRatio(quota);
  if (ratio >= 1) return composeText('compose.quota.reached', { sent: quota.sentToday ?? 0, limit: quota.limit ?? 0 });
  if (quota.limit !== undefined && quota.sentToday !== undefined && ratio > 0.5) return composeText('compose.quota.today', { sent: quota.sentToday, limit: quota.limit });
  return '';
}

export function isBlankHtml(html: string): boolean {
  return stripTags(html).replace(/\u00a0/g, ' ').trim() === '' && !/<img\b/i.test(html);
}

/** The mailbox signature put under a new message, once. */
export function appendAutoSignature(body: string, signature: string | undefined): string {
  const trimmed = (signature ?? '').trim();
  if (!trimmed || body.includes(trimmed)) return body;
  return isBlankHtml(body) ? trimmed : `${body}<p><br></p><p><br></p>${trimmed}`;
}

/**
 * The class every line of a picked signature carries. The editor keeps it through edits (it
 * knows it as a line format), where it drops comments; so the signature can be found and
 * replaced after the user has typed.
 */
export const PICKED_SIGNATURE_KEY = 'velmora-sig';
export const PICKED_SIGNATURE_CLASS = `${PICKED_SIGNATURE_KEY}-on`;
const BLANK_LINE = '<p><br></p>';

function isBlankLine(element: Element | null): boolean {
  return element !== null && element.tagName === 'P' && element.textContent === '' && element.querySelector('img') === null;
}

/** The texts of a signature's lines; a line break inside a paragraph starts a line, as in the editor. */
function lineTexts(html: string): Set<string> {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const br of Array.from(doc.body.querySelectorAll('br'))) br.replaceWith('\n');
  const blocks = Array.from(doc.body.querySelectorAll('p, div, li, h1, h2, h3, h4, h5, h6, blockquote'));
  const texts = (blocks.length > 0 ? blocks : [doc.body]).flatMap((block) => (block.textContent ?? '').split('\n').map((line) => line.trim()));
  return new Set(texts.filter(Boolean));
}

/**
 * The body without its picked signature (and the blank line put before it). A line that carries
 * the signature's mark but text no signature has was typed by the user there: it stays, unmarked.
 */
function withoutPickedSignature(body: string, knownSignatures: readonly string[]): string {
  const doc = new DOMParser().parseFromString(body, 'text/html');
  const lines = Array.from(doc.body.querySelectorAll(`.${PICKED_SIGNATURE_CLASS}`));
  if (lines.length === 0) return body;
  const signatureLines = new Set(knownSignatures.flatMap((html) => [...lineTexts(html)]));
  const typed = (line: Element) => {
    const text = (line.textContent ?? '').trim();
    return text !== '' && !signatureLines.has(text);
  };
  // The blank line put before the signature goes with it, unless typed lines stay behind it.
  const before = lines[0].previousElementSibling;
  if (isBlankLine(before) && !lines.some(typed)) before?.remove();
  for (const line of lines) {
    if (typed(line)) {
      line.classList.remove(PICKED_SIGNATURE_CLASS);
      if (line.classList.length === 0) line.removeAttribute('class');
    } else line.remove();
  }
  return doc.body.innerHTML;
}

/**
 * A chosen signature replaces the one chosen before; an automatic one stays, and so does text
 * the user typed on the old signature's lines. `knownSignatures` are the mailbox's signatures.
 */
export function insertPickedSignature(body: string, signatureHtml: string, knownSignatures: readonly string[] = []): string {
  const rest = withoutPickedSignature(body, [...knownSignatures, signatureHtml]).trim();
  return `${rest}${rest ? BLANK_LINE : ''}<div class="${PICKED_SIGNATURE_CLASS}">${signatureHtml}</div>`;
}

/** A template's subject and body replace the current ones where the template has them. */
export function applyTemplate(
  current: { subject: string; body: string },
  template: { subject?: string; html?: string },
): { subject: string; body: string } {
  return {
    subject: template.subject ? template.subject : current.subject,
    body: template.html ? template.html : current.body,
  };
}
