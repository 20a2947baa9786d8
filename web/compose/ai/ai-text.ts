// Turning the writing help's texts into body HTML and back, the usage badge and the user's
// words for a failed request.
import { ApiError } from '@/api';
import { composeText } from '../texts';
import type { AiUsage } from './ai-types';

const HOUR_MS = 3_600_000;
const BLOCK_TAG = /<\/?(?:p|div|br|ul|ol|li|h[1-6]|blockquote)\b[^>]*>/i;
// A blank line, also one that holds only spaces, ends a paragraph.
const PARAGRAPH_BREAK = /\r?\n(?:[ \t]*\r?\n)+/;
const LINE_BREAK = /\r?\n/g;

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function paragraphs(text: string): string {
  return text
    .split(PARAGRAPH_BREAK)
    .filter((part) => part.trim() !== '')
    .map((part) => `<p>${escapeHtml(part).replace(LINE_BREAK, '<br>')}</p>`)
    .join('');
}

/** A draft as body HTML: markup that already has blocks stays as it came, plain text becomes paragraphs. */
export function aiTextToHtml(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return '';
  if (BLOCK_TAG.test(trimmed)) return trimmed;
  return paragraphs(trimmed);
}

/**
 * A translation as body HTML. The panel sends plain text, so what comes back is plain text too:
 * it is escaped, never read as markup.
 */
export function translationToHtml(text: string): string {
  return paragraphs(text.trim());
}

const BLOCK_ELEMENTS = new Set([
  'P', 'DIV', 'LI', 'UL', 'OL', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'TABLE', 'TR',
]);

function collectText(node: Node, out: string[], preformatted: boolean): void {
  if (node.nodeType === Node.TEXT_NODE) {
    const value = node.nodeValue ?? '';
    out.push(preformatted ? value : value.replace(/\s+/g, ' '));
    return;
  }
  if (!(node instanceof Element)) return;
  if (node.tagName === 'BR') {
    out.push('\n');
    return;
  }
  const block = BLOCK_ELEMENTS.has(node.tagName);
  if (block) out.push('\n\n');
  for (const child of Array.from(node.childNodes)) collectText(child, out, preformatted || node.tagName === 'PRE');
  if (block) out.push('\n\n');
}

/**
 * The text of the compose body: its text content with a blank line between blocks and a line
 * break for each <br>, so paragraphs survive the way to the translation and back.
 */
export function bodyPlainText(html: string): string {
  if (!html) return '';
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const out: string[] = [];
  collectText(doc.body, out, false);
  return out
    .join('')
    .split('\n')
    .map((line) => line.trim())
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

export function usageRemaining(usage: AiUsage | null | undefined): number | null {
  if (!usage) return null;
  return Math.max(0, usage.limit - usage.used);
}

/** "37 / 50 this hour"; a window shorter than an hour reads "remaining". */
export function usageBadgeText(usage: AiUsage): string {
  const key = usage.windowMs >= HOUR_MS ? 'compose.ai.usageHour' : 'compose.ai.usageRemaining';
  return composeText(key, { left: usageRemaining(usage) ?? 0, limit: usage.limit });
}

/** The service's usage record, or null when the reply does not hold one. */
export function asAiUsage(value: unknown): AiUsage | null {
  if (typeof value !== 'object' || value === null) return null;
  const { limit, used, windowMs } = value as Record<string, unknown>;
  if (![limit, used, windowMs].every((n) => typeof n === 'number' && Number.isFinite(n))) return null;
  return { limit: limit as number, used: used as number, windowMs: windowMs as number };
}

export function aiErrorText(error: unknown): string {
  if (!(error instanceof ApiError)) return composeText('compose.ai.failed');
  switch (error.details?.code) {
    case 'ai_not_configured':
      return composeText('compose.ai.notConfigured');
    case 'rate_limited':
      return composeText('compose.ai.rateLimited');
    case 'content_blocked':
      return composeText('compose.ai.contentBlocked');
    default:
      return error.message || composeText('compose.ai.failed');
  }
}
