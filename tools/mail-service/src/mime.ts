// Internet message text: building the raw form of a stored message and reading one back.
import type { StoredBlob, StoredMessage } from './model';

function encodeHeaderValue(value: string): string {
  // Non-ASCII header text goes out as one UTF-8 encoded word.
  return /^[\x20-\x7e]*$/.test(value) ? value : `=?UTF-8?B?${Buffer.from(value).toString('base64')}?=`;
}

function formatAddress(name: string, address: string): string {
  return name ? `${encodeHeaderValue(JSON.stringify(name))} <${address}>` : address;
}

function wrap76(b64: string, eol: string): string {
  return b64.replace(/.{1,76}/g, `$&${eol}`);
}

/** The message's bytes, one character per byte (latin1): kept ones as they came, else built. */
export function rawMessageBytes(msg: StoredMessage, blobs: Map<string, StoredBlob>): string {
  return msg.raw ?? utf8Bytes(buildRawMessage(msg, blobs));
}

/**
 * Text as its UTF-8 bytes, one character per byte. ASCII text is its own bytes: encoding a
 * message with big attachments costs two passes over tens of megabytes, so only text with other
 * characters goes through the encoder.
 */
function utf8Bytes(text: string): string {
  return Buffer.byteLength(text, 'utf8') === text.length ? text : Buffer.from(text, 'utf8').toString('latin1');
}

/**
 * The message's bytes for its mbox entry, which ends its lines with LF (`mboxEntry` turns CRLF
 * into LF). A built message is built with LF at once: building it with CRLF and rewriting every
 * line end is another pass over tens of megabytes per big attachment. A kept message, and a record
 * holding a CR of its own, go the long way, so the entry's bytes are the same either way.
 */
export function rawMessageBytesForMbox(msg: StoredMessage, blobs: Map<string, StoredBlob>): string {
  if (msg.raw) return msg.raw;
  const built = buildRawMessage(msg, blobs, '\n');
  return built.includes('\r') ? rawMessageBytes(msg, blobs) : utf8Bytes(built);
}

/** Text of bytes held one character per byte, read as UTF-8 (what the parser reads). */
export function bytesAsText(bytes: string): string {
  return Buffer.from(bytes, 'latin1').toString('utf8');
}

/** The message built from its record, as text, its lines ending in `eol`. */
export function buildRawMessage(msg: StoredMessage, blobs: Map<string, StoredBlob>, eol = '\r\n'): string {
  if (msg.raw) return bytesAsText(msg.raw);
  const boundaryMixed = `=_mixed_${msg.uid.replace(/[^A-Za-z0-9]/g, '')}`;
  const boundaryAlt = `=_alt_${msg.uid.replace(/[^A-Za-z0-9]/g, '')}`;
  const headers = [
    `From: ${formatAddress(msg.fromName, msg.from)}`,
    `To: ${msg.to.join(', ')}`,
    ...(msg.cc.length ? [`Cc: ${msg.cc.join(', ')}`] : []),
    `Subject: ${encodeHeaderValue(msg.subject)}`,
    `Date: ${new Date(msg.date).toUTCString().replace('GMT', '+0000')}`,
    `Message-ID: ${msg.messageId}`,
    ...(msg.inReplyTo ? [`In-Reply-To: ${msg.inReplyTo}`] : []),
    ...(msg.references.length ? [`References: ${msg.references.join(' ')}`] : []),
    ...(msg.dispositionNotificationTo ? [`Disposition-Notification-To: ${msg.dispositionNotificationTo}`] : []),
    'MIME-Version: 1.0',
  ];
  const alternative = [
    `Content-Type: multipart/alternative; boundary="${boundaryAlt}"`,
    '',
    `--${boundaryAlt}`,
    'Content-Type: text/plain; charset=utf-8',
    'Content-Transfer-Encoding: base64',
    '',
    wrap76(Buffer.from(msg.text).toString('base64'), eol),
    ...(msg.html
      ? [`--${boundaryAlt}`, 'Content-Type: text/html; charset=utf-8', 'Content-Transfer-Encoding: base64', '', wrap76(Buffer.from(msg.html).toString('base64'), eol)]
      : []),
    `--${boundaryAlt}--`,
  ];
  if (msg.attachments.length === 0) return [...headers, ...alternative, ''].join(eol);
  const parts: string[] = [...headers, `Content-Type: multipart/mixed; boundary="${boundaryMixed}"`, '', `--${boundaryMixed}`, ...alternative];
  for (const a of msg.attachments) {
    const blob = blobs.get(a.blobId);
    parts.push(
      `--${boundaryMixed}`,
      `Content-Type: ${a.contentType}; name="${a.filename}"`,
      `Content-Disposition: ${a.disposition}; filename="${a.filename}"`,
      ...(a.contentId ? [`Content-ID: <${a.contentId}>`] : []),
      'Content-Transfer-Encoding: base64',
      '',
      wrap76((blob?.bytes ?? Buffer.alloc(0)).toString('base64'), eol),
    );
  }
  parts.push(`--${boundaryMixed}--`, '');
  return parts.join(eol);
}

export interface ParsedPart {
  headers: Map<string, string>;
  body: Buffer;
}

export interface ParsedMessage {
  from: string;
  fromName: string;
  to: string[];
  cc: string[];
  subject: string;
  date: number | null;
  messageId: string;
  inReplyTo: string;
  references: string[];
  text: string;
  html: string;
  attachments: { filename: string; contentType: string; bytes: Buffer; contentId?: string; inline: boolean }[];
}

function splitHeadBody(raw: string): { head: string; body: string } {
  const m = /\r?\n\r?\n/.exec(raw);
  if (!m) return { head: raw, body: '' };
  return { head: raw.slice(0, m.index), body: raw.slice(m.index + m[0].length) };
}

function parseHeaders(head: string): Map<string, string> {
  const headers = new Map<string, string>();
  const unfolded = head.replace(/\r?\n[ \t]+/g, ' ');
  for (const line of unfolded.split(/\r?\n/)) {
    const i = line.indexOf(':');
    if (i <= 0) continue;
    const key = line.slice(0, i).trim().toLowerCase();
    if (!headers.has(key)) headers.set(key, line.slice(i + 1).trim());
  }
  return headers;
}

export function decodeWords(value: string): string {
  return value.replace(/=\?([^?]+)\?([bBqQ])\?([^?]*)\?=/g, (_all, _charset: string, enc: string, data: string) => {
    if (enc.toUpperCase() === 'B') return Buffer.from(data, 'base64').toString('utf8');
    return Buffer.from(data.replace(/_/g, ' ').replace(/=([0-9A-Fa-f]{2})/g, (_m, h: string) => String.fromCharCode(parseInt(h, 16))), 'latin1').toString('utf8');
  });
}

function param(value: string, name: string): string {
  const m = new RegExp(`${name}\\*?=\\s*("([^"]*)"|[^;\\s]+)`, 'i').exec(value);
  return m ? (m[2] ?? m[1]) : '';
}

function decodeBody(body: string, encoding: string): Buffer {
  switch (encoding.toLowerCase()) {
    case 'base64':
      return Buffer.from(body.replace(/\s+/g, ''), 'base64');
    case 'quoted-printable':
      return Buffer.from(
        body.replace(/=\r?\n/g, '').replace(/=([0-9A-Fa-f]{2})/g, (_m, h: string) => String.fromCharCode(parseInt(h, 16))),
        'latin1',
      );
    default:
      return Buffer.from(body, 'utf8');
  }
}

export function parseAddressList(value: string): { name: string; address: string }[] {
  const result: { name: string; address: string }[] = [];
  for (const part of decodeWords(value).split(/,(?=(?:[^"]*"[^"]*")*[^"]*$)/)) {
    const trimmed = part.trim();
    if (!trimmed) continue;
    const m = /^(.*)<([^>]+)>\s*$/.exec(trimmed);
    if (m) result.push({ name: m[1].trim().replace(/^"|"$/g, ''), address: m[2].trim().toLowerCase() });
    else result.push({ name: '', address: trimmed.toLowerCase() });
  }
  return result;
}

function walk(raw: string, out: ParsedMessage): void {
  const { head, body } = splitHeadBody(raw);
  const headers = parseHeaders(head);
  const type = headers.get('content-type') ?? 'text/plain';
  const mediaType = type.split(';')[0].trim().toLowerCase();
  if (mediaType.startsWith('multipart/')) {
    const boundary = param(type, 'boundary');
    if (!boundary) return;
    const pieces = body.split(new RegExp(`\\r?\\n?--${boundary.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?:--)?[ \\t]*\\r?\\n?`));
    for (const piece of pieces.slice(1)) if (piece.trim()) walk(piece, out);
    return;
  }
  const bytes = decodeBody(body, headers.get('content-transfer-encoding') ?? '7bit');
  const disposition = headers.get('content-disposition') ?? '';
  const filename = decodeWords(param(disposition, 'filename') || param(type, 'name'));
  if (!filename && mediaType === 'text/plain' && !out.text) out.text = bytes.toString('utf8');
  else if (!filename && mediaType === 'text/html' && !out.html) out.html = bytes.toString('utf8');
  else {
    const cid = headers.get('content-id')?.replace(/^<|>$/g, '');
    out.attachments.push({ filename: filename || 'attachment', contentType: mediaType, bytes, contentId: cid, inline: /^inline/i.test(disposition) });
  }
}

/** Reads a message; null when the text has no header block at all. */
export function parseRawMessage(raw: string): ParsedMessage | null {
  const { head } = splitHeadBody(raw);
  const headers = parseHeaders(head);
  if (headers.size === 0 || (!headers.has('from') && !headers.has('subject') && !headers.has('message-id'))) return null;
  const from = parseAddressList(headers.get('from') ?? '')[0] ?? { name: '', address: '' };
  const dateHeader = headers.get('date');
  const date = dateHeader ? Date.parse(dateHeader) : NaN;
  const out: ParsedMessage = {
    from: from.address,
    fromName: from.name,
    to: parseAddressList(headers.get('to') ?? '').map((a) => a.address),
    cc: parseAddressList(headers.get('cc') ?? '').map((a) => a.address),
    subject: decodeWords(headers.get('subject') ?? ''),
    date: Number.isNaN(date) ? null : date,
    messageId: headers.get('message-id') ?? '',
    inReplyTo: headers.get('in-reply-to') ?? '',
    references: (headers.get('references') ?? '').split(/\s+/).filter(Boolean),
    text: '',
    html: '',
    attachments: [],
  };
  walk(raw, out);
  return out;
}
