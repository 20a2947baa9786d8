// Files in and out: attachment downloads, raw messages, mbox export and import,
// and the public confidential-message fetch.
import { createHash, timingSafeEqual } from 'node:crypto';
import type { Ctx } from '../context';
import { HttpError, ok, readForm } from '../http';
import type { Mailbox } from '../mailbox';
import { mboxEntry, splitMbox } from '../mbox';
import { buildMessage, newUid, storeBlob } from '../messages';
import { bytesAsText, parseRawMessage, rawMessageBytes, rawMessageBytesForMbox } from '../mime';
import type { StoredMessage } from '../model';
import type { Router } from '../router';

const M = '/api/mail/mailboxes/:mailboxId';

/** A header-safe file name and its UTF-8 form for Content-Disposition. */
export function contentDisposition(kind: 'attachment' | 'inline', filename: string): string {
  const ascii = filename.replace(/[^\x20-\x7e]/g, '_').replace(/["\\]/g, '_');
  return `${kind}; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(filename)}`;
}

function exportFolders(mb: Mailbox, requested: string): StoredMessage[] {
  if (requested === '' || requested.toLowerCase() === 'all') {
    return [...mb.folders.values()].flatMap((f) => f.messages).sort((a, b) => a.date - b.date);
  }
  return [...mb.folder(requested).messages].reverse();
}

/**
 * The messages of an uploaded file: an mbox archive when it opens with a separator line, else
 * one message on its own (an .eml). Anything else is refused whole rather than read in part.
 * `bytes` and the answers hold one character per byte (latin1), so no byte is reinterpreted.
 */
export function uploadedMessages(bytes: string): string[] {
  const content = bytes.replace(/\r\n/g, '\n').replace(/^\n+/, '');
  if (content.trim() === '') throw new HttpError(400, 'The file is empty');
  if (content.startsWith('From ')) return splitMbox(content);
  if (parseRawMessage(bytesAsText(content))) return [content];
  throw new HttpError(400, 'The file is neither an mbox archive nor a single message');
}

export function registerTransfer(router: Router<Ctx>): void {
  router.on('GET', `${M}/attachments/:blobId/download`, (ctx) => {
    const mb = ctx.mailbox();
    const blob = ctx.state.blobs.get(ctx.params.blobId);
    if (!blob || blob.mailboxId !== mb.id) throw new HttpError(404, 'Attachment not found');
    const name = ctx.query.get('name') || blob.filename;
    ctx.res.writeHead(200, {
      'Content-Type': blob.contentType,
      'Content-Length': blob.bytes.length,
      'Content-Disposition': contentDisposition('attachment', name),
      'X-Content-Type-Options': 'nosniff',
    });
    ctx.res.end(blob.bytes);
  });

  router.on('GET', `${M}/messages/:id/raw`, (ctx) => {
    const mb = ctx.mailbox();
    const raw = Buffer.from(rawMessageBytes(mb.message(ctx.params.id), ctx.state.blobs), 'latin1');
    ctx.res.writeHead(200, { 'Content-Type': 'message/rfc822', 'Content-Length': raw.length });
    ctx.res.end(raw);
  });

  router.on('GET', `${M}/export-mbox`, async (ctx) => {
    const mb = ctx.mailbox();
    const folderParam = ctx.query.get('folder') ?? 'all';
    const messages = exportFolders(mb, folderParam);
    const name = `${folderParam.toLowerCase() === 'all' || !folderParam ? 'mailbox' : mb.folder(folderParam).name}.mbox`;
    const entry = (m: StoredMessage) => Buffer.from(mboxEntry(m.from, m.date, rawMessageBytesForMbox(m, ctx.state.blobs)), 'latin1');
    const headers = { 'Content-Type': 'application/mbox', 'Content-Disposition': contentDisposition('attachment', name) };
    // Estimate the size first; a small export is sent whole with its length, a big one streams.
    const approx = messages.reduce((n, m) => n + m.size, 0);
    if (approx <= ctx.opts.mboxLengthLimitBytes) {
      const body = Buffer.concat(messages.map(entry));
      ctx.res.writeHead(200, { ...headers, 'Content-Length': body.length });
      ctx.res.end(body);
      return;
    }
    ctx.res.writeHead(200, headers);
    for (const m of messages) {
      if (!ctx.res.write(entry(m))) await new Promise((r) => ctx.res.once('drain', r));
      if (ctx.res.destroyed) return;
    }
    ctx.res.end();
  });

  router.on('POST', `${M}/import-mbox`, async (ctx) => {
    const mb = ctx.mailbox();
    const form = await readForm(ctx.req);
    const file = form.get('file');
    if (!file || typeof file === 'string') throw new HttpError(400, 'The field "file" must hold an mbox file');
    const folderField = String(form.get('folder') ?? 'auto').trim() || 'auto';
    const dedup = String(form.get('dedup') ?? '1') !== '0';
    const target = folderField.toLowerCase() === 'auto' ? null : mb.folder(folderField);
    const known = new Set<string>();
    if (dedup) for (const m of mb.messages.values()) known.add(m.messageId);
    const entries = uploadedMessages(Buffer.from(await file.arrayBuffer()).toString('latin1'));
    const result = { imported: 0, total: entries.length, failed: 0, skipped: 0, errors: [] as { index: number; error: string }[] };
    entries.forEach((raw, index) => {
      const parsed = parseRawMessage(bytesAsText(raw));
      if (!parsed) {
        result.failed++;
        result.errors.push({ index, error: 'Not a message: no header block' });
        return;
      }
      if (dedup && parsed.messageId && known.has(parsed.messageId)) {
        result.skipped++;
        return;
      }
      const date = parsed.date ?? ctx.now;
      const attachments = parsed.attachments.map((a) => ({
        ...storeBlob(ctx.state.blobs, ctx.state.newId('blob'), { mailboxId: mb.id, filename: a.filename, contentType: a.contentType, bytes: a.bytes }),
        disposition: a.inline ? ('inline' as const) : ('attachment' as const),
        ...(a.contentId ? { contentId: a.contentId } : {}),
      }));
      // "auto" files mail sent from this mailbox in Sent and everything else in the inbox.
      const folder = target?.name ?? (parsed.from === mb.address ? 'Sent' : 'INBOX');
      const msg = buildMessage({
        uid: newUid(ctx.state.newId('m'), date), folder, from: parsed.from, fromName: parsed.fromName, to: parsed.to, cc: parsed.cc,
        subject: parsed.subject, text: parsed.text, html: parsed.html, date, seen: true, messageId: parsed.messageId || undefined,
        inReplyTo: parsed.inReplyTo, references: parsed.references, attachments, raw: raw.replace(/\r?\n/g, '\r\n'),
      });
      mb.add(msg);
      known.add(msg.messageId);
      result.imported++;
    });
    ok(ctx.res, result, `Imported ${result.imported} of ${result.total} messages`);
  });

  router.on('GET', '/api/mail/confidential/:token', (ctx) => {
    const entry = ctx.state.confidential.get(ctx.params.token);
    if (!entry) throw new HttpError(404, 'This message does not exist or has been revoked');
    if (entry.expiresAt <= ctx.now) throw new HttpError(410, 'This message has expired');
    if (entry.passcodeHash) {
      const given = ctx.query.get('passcode');
      if (!given) throw new HttpError(401, 'Passcode required', undefined, { passcodeRequired: true });
      const hash = createHash('sha256').update(given).digest();
      if (!timingSafeEqual(hash, entry.passcodeHash)) throw new HttpError(401, 'Invalid passcode', undefined, { passcodeRequired: true });
    }
    entry.viewCount += 1;
    ok(ctx.res, {
      sender: { displayName: entry.senderName, address: entry.senderAddress },
      subject: entry.subject, bodyHtml: entry.html, bodyText: entry.text,
      expiresAt: new Date(entry.expiresAt).toISOString(), viewCount: entry.viewCount,
    });
  });
}
