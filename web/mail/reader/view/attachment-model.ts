// Attachments of a message: which are listed as cards, how their sizes read, and the
// inline images their "cid:" references resolve to.
import type { MailAttachment } from '@/data/offline';
import { currentLocale } from '@/i18n';
import { formatSize as formatSizeIn } from '@/i18n/format';

export interface ListedAttachment extends MailAttachment {
  messageId: string;
}

const IMAGE_NAME = /\.(png|jpe?g|gif|webp|bmp|svg|heic|heif|avif)$/i;

export function isImageAttachment(attachment: Pick<MailAttachment, 'contentType' | 'filename'>): boolean {
  return (attachment.contentType ?? '').toLowerCase().startsWith('image/') || IMAGE_NAME.test(attachment.filename ?? '');
}

export function isPdfAttachment(attachment: Pick<MailAttachment, 'contentType' | 'filename'>): boolean {
  return (attachment.contentType ?? '').toLowerCase() === 'application/pdf' || /\.pdf$/i.test(attachment.filename ?? '');
}

/** An attachment's size in the language's own decimal mark: "1.5 KB", "1,5 KB" in German. */
export function formatSize(size: number, locale: string = currentLocale()): string {
  if (!(size > 0)) return '';
  if (size < 1024) return `${size} B`;
  if (size < 1_048_576) return formatSizeIn(Math.round(size / 102.4) / 10, 1, 'KB', locale);
  return formatSizeIn(Math.round(size / 104_857.6) / 10, 1, 'MB', locale);
}

/** The size, or the content type's subtype when no size is known. */
export function sizeLabel(attachment: Pick<MailAttachment, 'size' | 'contentType'>): string {
  const text = formatSize(attachment.size);
  if (text !== '') return text;
  const type = attachment.contentType ?? '';
  const slash = type.indexOf('/');
  return slash >= 0 ? type.slice(slash + 1) : type;
}

/** A content id as references compare it: without "<" and ">", trimmed, lower case. */
export function normalizeContentId(id: string | undefined | null): string {
  return (id ?? '').replace(/[<>]/g, '').trim().toLowerCase();
}

interface CidSource {
  /** Offset of the quoted value's first character (the "c" of "cid:"). */
  start: number;
  end: number;
  contentId: string;
}

const SRC_ATTRIBUTE = /\ssrc\s*=\s*(?:"(cid:[^"]*)"|'(cid:[^']*)')/gi;

/**
 * Every quoted image source beginning "cid:". Each tag is scanned once up to its ">", so a
 * large or unterminated body costs linear time.
 */
export function cidImageSources(html: string): CidSource[] {
  const found: CidSource[] = [];
  if (!/cid:/i.test(html)) return found;
  const lower = html.toLowerCase();
  let from = 0;
  for (;;) {
    const open = lower.indexOf('<img', from);
    if (open < 0) break;
    const close = lower.indexOf('>', open);
    const tagEnd = close < 0 ? html.length : close;
    const tag = html.slice(open, tagEnd);
    for (const match of tag.matchAll(SRC_ATTRIBUTE)) {
      const value = match[1] ?? match[2];
      const start = open + (match.index ?? 0) + match[0].length - value.length - 1;
      found.push({ start, end: start + value.length, contentId: normalizeContentId(value.slice(4)) });
    }
    from = tagEnd + 1;
  }
  return found;
}

/** The content ids the HTML's image sources name. */
export function referencedContentIds(html: string | undefined): Set<string> {
  return new Set(cidImageSources(html ?? '').map((source) => source.contentId));
}

/** Replaces each resolved "cid:" source by its URL, quotes kept; unresolved ones stay. */
export function substituteCidImages(html: string, resolved: ReadonlyMap<string, string>): string {
  if (resolved.size === 0) return html;
  let out = '';
  let last = 0;
  for (const source of cidImageSources(html)) {
    const url = resolved.get(source.contentId);
    if (!url) continue;
    out += html.slice(last, source.start) + url;
    last = source.end;
  }
  return out + html.slice(last);
}

/** The cards of a message: every part with a blob, except inline images the HTML shows. */
export function listedAttachments(message: { _id: string; bodyHtml?: string; attachments?: MailAttachment[] }): ListedAttachment[] {
  const shown = referencedContentIds(message.bodyHtml);
  return (message.attachments ?? [])
    .filter((attachment) => Boolean(attachment.blobId))
    .filter((attachment) => !(attachment.disposition === 'inline' && shown.has(normalizeContentId(attachment.contentId))))
    .map((attachment) => ({ ...attachment, messageId: message._id }));
}

/** Parts with a blob whose content id an image source of the HTML names. */
export function inlineImageParts(html: string | undefined, attachments: readonly MailAttachment[] | undefined): MailAttachment[] {
  const shown = referencedContentIds(html);
  if (shown.size === 0) return [];
  return (attachments ?? []).filter((a) => Boolean(a.blobId) && Boolean(a.contentId) && shown.has(normalizeContentId(a.contentId)));
}
