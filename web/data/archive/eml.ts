// A standard message file made from the cached record and body, for messages whose original the
// service cannot hand out.
import type { MailMessage } from '@/data/offline';
import { replaceControls } from './naming';

const CRLF = '\r\n';
/** The header line that tells a file made here from one holding the service's own bytes. */
const SYNTHESIZED_MARK = 'X-Velmora-Archive: synthesized';
// A header block longer than this is no file the archive made.
const HEADER_SCAN_LIMIT = 64 * 1024;

/**
 * True when the message file was made from record and body rather than being the service's
 * bytes: the file says so in its own header, so the kind survives a lost or rebuilt index.
 */
export function isSynthesizedEml(content: Uint8Array | string): boolean {
  const head = typeof content === 'string' ? content.slice(0, HEADER_SCAN_LIMIT) : new TextDecoder().decode(content.subarray(0, HEADER_SCAN_LIMIT));
  const end = head.search(/\r?\n\r?\n/);
  const headers = end >= 0 ? head.slice(0, end) : head;
  return headers.split(/\r?\n/).some((line) => line.startsWith(SYNTHESIZED_MARK));
}
const LINE_LENGTH = 76;
const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export interface EmlBody {
  html?: string;
  text?: string;
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  }
  return btoa(binary);
}

function base64Lines(text: string): string {
  const encoded = base64(new TextEncoder().encode(text));
  const lines: string[] = [];
  for (let start = 0; start < encoded.length; start += LINE_LENGTH) lines.push(encoded.slice(start, start + LINE_LENGTH));
  return lines.join(CRLF);
}

/** Printable ASCII without "=" and "?" stays; anything else becomes one UTF-8 Base64 encoded word. */
export function encodeMimeHeaderWord(text: string): string {
  if (text === '') return '';
  if (/^[\x20-\x7e]*$/.test(text) && !/[=?]/.test(text)) return text;
  return `=?UTF-8?B?${base64(new TextEncoder().encode(text))}?=`;
}

// Values written unencoded (addresses, ids) come from the service: a line break in one would
// start a header of its own, so control characters become blanks.
function headerSafe(value: string): string {
  return replaceControls(value, ' ').replace(/ {2,}/g, ' ').trim();
}

// A double quote would end the quoted name early; the address form writes it as a single quote.
function quotedName(name: string): string {
  return `"${encodeMimeHeaderWord(name.replace(/"/g, "'"))}"`;
}

function addressEntry(entry: string): string {
  const trimmed = entry.trim();
  const match = /^"?(.*?)"?\s*<([^<>]*)>$/.exec(trimmed);
  if (!match) return headerSafe(trimmed);
  const name = match[1].trim();
  const address = `<${headerSafe(match[2])}>`;
  return name === '' ? address : `${quotedName(name)} ${address}`;
}

function addressList(entries: readonly unknown[] | undefined): string {
  return (entries ?? [])
    .filter((entry): entry is string => typeof entry === 'string')
    .map(addressEntry)
    .filter((entry) => entry !== '')
    .join(', ');
}

/** The RFC 5322 date in UTC: "Thu, 29 Feb 2024 23:30:00 +0000". */
export function rfc5322Date(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  const time = [date.getUTCHours(), date.getUTCMinutes(), date.getUTCSeconds()].map(two).join(':');
  return (
    `${DAYS[date.getUTCDay()]}, ${two(date.getUTCDate())} ${MONTHS[date.getUTCMonth()]} ` +
    `${String(date.getUTCFullYear()).padStart(4, '0')} ${time} +0000`
  );
}

function messageDate(receivedAt: string | undefined, now: Date): Date {
  const date = receivedAt ? new Date(receivedAt) : now;
  return Number.isNaN(date.getTime()) ? now : date;
}

function bracketed(id: string | undefined): string | null {
  const bare = headerSafe((id ?? '').replace(/[<>]/g, ''));
  return bare === '' ? null : `<${bare}>`;
}

function randomBoundary(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid.replace(/-/g, '');
  return Math.random().toString(36).slice(2) + Math.random().toString(36).slice(2);
}

type EmlMessage = Pick<MailMessage, 'fromAddress' | 'fromName' | 'toAddresses' | 'subject' | 'receivedAt' | 'messageId' | 'inReplyTo'> & {
  ccAddresses?: readonly unknown[];
};

export function synthesizeEml(message: Partial<EmlMessage>, body: EmlBody, now = new Date(), boundary = randomBoundary()): string {
  const headers: string[] = [];
  const address = headerSafe(message.fromAddress ?? '') || 'unknown@unknown';
  headers.push(`From: ${message.fromName ? `${quotedName(message.fromName)} ` : ''}<${address}>`);
  const to = addressList(message.toAddresses);
  if (to) headers.push(`To: ${to}`);
  const cc = addressList(message.ccAddresses);
  if (cc) headers.push(`Cc: ${cc}`);
  headers.push(`Subject: ${encodeMimeHeaderWord(message.subject || '(no subject)')}`);
  headers.push(`Date: ${rfc5322Date(messageDate(message.receivedAt, now))}`);
  const messageId = bracketed(message.messageId);
  if (messageId) headers.push(`Message-ID: ${messageId}`);
  const inReplyTo = bracketed(message.inReplyTo);
  if (inReplyTo) headers.push(`In-Reply-To: ${inReplyTo}`);
  headers.push('MIME-Version: 1.0', `${SYNTHESIZED_MARK} at ${now.toISOString()}`);

  const html = body.html ?? '';
  const text = body.text ?? '';
  const part = (type: string) => [`Content-Type: ${type}; charset=utf-8`, 'Content-Transfer-Encoding: base64'];
  if (html && text) {
    headers.push(`Content-Type: multipart/alternative; boundary="${boundary}"`);
    return [
      ...headers,
      '',
      `--${boundary}`,
      ...part('text/plain'),
      '',
      base64Lines(text),
      `--${boundary}`,
      ...part('text/html'),
      '',
      base64Lines(html),
      `--${boundary}--`,
      '',
    ].join(CRLF);
  }
  if (html) return [...headers, ...part('text/html'), '', base64Lines(html)].join(CRLF);
  return [...headers, ...part('text/plain'), '', base64Lines(text)].join(CRLF);
}
