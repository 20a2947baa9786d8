// Sending (with the undo hold), drafts, scheduled and confidential sends, submissions,
// attachment uploads and templates.
import { createHash } from 'node:crypto';
import { isAddress } from '../addresses';
import type { Ctx } from '../context';
import { deliverLocally } from '../delivery';
import { HttpError, ok, readForm, text, type JsonBody } from '../http';
import type { Mailbox } from '../mailbox';
import { buildMessage, escapeHtml, htmlToText, newUid, preview } from '../messages';
import type { AttachmentRef, StoredMessage, Submission } from '../model';
import { parseAddressList } from '../mime';
import type { Router } from '../router';
import { deliverDue } from '../submissions';

const M = '/api/mail/mailboxes/:mailboxId';
export const MAX_ATTACHMENT_BYTES = 25 * 1024 * 1024;
/** Five years: the longest expiry a client offers for a confidential link. */
export const MAX_CONFIDENTIAL_DAYS = 1825;

/** Recipients given as one list text ("a@x, B <b@y>") or as a list of texts or {email} records. */
export function recipients(value: unknown, field: string): string[] {
  const texts: string[] = [];
  if (typeof value === 'string') texts.push(value);
  else if (Array.isArray(value)) {
    for (const v of value) {
      if (typeof v === 'string') texts.push(v);
      else if (v && typeof v === 'object' && typeof (v as { email?: unknown }).email === 'string') texts.push((v as { email: string }).email);
    }
  } else if (value !== undefined && value !== null) throw new HttpError(400, `${field} must be an address list`);
  const out: string[] = [];
  for (const t of texts) {
    for (const a of parseAddressList(t)) {
      if (!isAddress(a.address)) throw new HttpError(400, `Invalid recipient address: ${a.address}`, { field });
      if (!out.includes(a.address)) out.push(a.address);
    }
  }
  return out;
}

function attachmentsFrom(ctx: Ctx, mb: Mailbox, value: unknown): AttachmentRef[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new HttpError(400, 'attachments must be a list');
  return value.map((a) => {
    const blobId = typeof a === 'string' ? a : typeof a?.blobId === 'string' ? a.blobId : '';
    const blob = ctx.state.blobs.get(blobId);
    if (!blob || blob.mailboxId !== mb.id) throw new HttpError(400, `Attachment not found: ${blobId || '(none)'}`);
    const filename = typeof a?.filename === 'string' && a.filename ? a.filename : typeof a?.name === 'string' && a.name ? a.name : blob.filename;
    return { blobId, filename, contentType: blob.contentType, size: blob.bytes.length, disposition: 'attachment' as const };
  });
}

function requireSendPermission(ctx: Ctx, mb: Mailbox): void {
  ctx.requirePermission(mb, 'send', 'You may not send from this mailbox');
}

function checkDailyLimit(mb: Mailbox): void {
  if (mb.emailsPerDay === 0) throw new HttpError(403, 'Sending is disabled for this mailbox');
  if (mb.emailsPerDay !== undefined && mb.emailsSentToday >= mb.emailsPerDay) throw new HttpError(403, 'Daily sending limit reached');
}

/** The message a send request describes, addressed from the mailbox or the chosen identity. */
function outgoing(ctx: Ctx, mb: Mailbox, body: JsonBody, folder: string): StoredMessage {
  const to = recipients(body.to, 'to');
  const cc = recipients(body.cc, 'cc');
  const bcc = recipients(body.bcc, 'bcc');
  if (folder !== 'Drafts' && to.length + cc.length + bcc.length === 0) throw new HttpError(400, 'At least one recipient is required', { field: 'to' });
  let from = mb.address;
  let fromName = mb.displayName;
  const identityId = text(body, 'identityId');
  if (identityId) {
    const identity = mb.identities.find((i) => i.id === identityId);
    if (!identity) throw new HttpError(400, 'Unknown sender identity');
    from = identity.email;
    fromName = identity.name || fromName;
  }
  const html = text(body, 'html');
  const messageId = text(body, 'messageId');
  // The client may name the message itself, so it can look it up when the answer never came.
  if (messageId && !/^<[^<>@\s]+@[^<>@\s]+>$/.test(messageId)) throw new HttpError(400, 'messageId must look like <unique@domain>', { field: 'messageId' });
  const references = Array.isArray(body.references) ? body.references.filter((r): r is string => typeof r === 'string')
    : text(body, 'references').split(/\s+/).filter(Boolean);
  return buildMessage({
    uid: newUid(ctx.state.newId('m'), ctx.now), folder, from, fromName, to, cc, bcc,
    subject: text(body, 'subject'), html, text: text(body, 'text') || htmlToText(html), date: ctx.now, seen: true,
    inReplyTo: text(body, 'inReplyTo'), references, attachments: attachmentsFrom(ctx, mb, body.attachments),
    isDraft: folder === 'Drafts', messageId: messageId || undefined,
    dispositionNotificationTo: body.requestReadReceipt === true ? from : undefined,
  });
}

function submissionRecord(sub: Submission): Record<string, unknown> {
  const m = sub.message;
  const all = [...m.to, ...m.cc, ...m.bcc];
  return {
    id: sub.id, emailId: m.filename, messageId: m.messageId, kind: sub.kind, status: sub.status,
    to: m.to.map((email) => ({ name: '', email })), envelope: { rcptTo: all.map((email) => ({ email })) },
    subject: m.subject, preview: preview(m), sendAt: new Date(sub.sendAt).toISOString(),
  };
}

export function registerSending(router: Router<Ctx>): void {
  router.on('POST', `${M}/send`, async (ctx) => {
    const mb = ctx.mailbox();
    requireSendPermission(ctx, mb);
    checkDailyLimit(mb);
    const msg = outgoing(ctx, mb, await ctx.json(), 'Sent');
    const setting = mb.settings.undoSendSeconds;
    const hold = typeof setting === 'number' && setting >= 0 ? Math.min(Math.floor(setting), 60) : 10;
    const sub: Submission = { id: ctx.state.newId('sub'), mailboxId: mb.id, kind: 'hold', message: msg, sendAt: ctx.now + hold * 1000, status: 'pending' };
    mb.submissions.push(sub);
    deliverDue(ctx.state, mb, ctx.now);
    ok(ctx.res, { submissionId: sub.id, emailId: msg.filename, [ctx.opts.holdField]: hold, sendAt: new Date(sub.sendAt).toISOString() }, 'Email sent');
  });

  router.on('POST', `${M}/draft`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const draft = outgoing(ctx, mb, body, 'Drafts');
    const oldId = text(body, 'oldDraftId');
    if (oldId) {
      const old = mb.messages.get(oldId.split(':2,')[0]);
      if (old && old.folder === 'Drafts') {
        // The new draft takes the old one's place in its conversation.
        draft.threadId = old.threadId;
        mb.remove(old);
      }
    }
    mb.add(draft);
    ok(ctx.res, { draftId: draft.filename, id: draft.filename }, 'Draft saved');
  });

  router.on('POST', `${M}/send-scheduled`, async (ctx) => {
    const mb = ctx.mailbox();
    requireSendPermission(ctx, mb);
    const body = await ctx.json();
    const sendAt = Date.parse(text(body, 'sendAt'));
    if (Number.isNaN(sendAt)) throw new HttpError(400, 'sendAt must be an ISO date-time', { field: 'sendAt' });
    if (sendAt <= ctx.now) throw new HttpError(400, 'The send time must lie in the future', { field: 'sendAt' });
    const msg = outgoing(ctx, mb, body, 'Sent');
    const sub: Submission = { id: ctx.state.newId('sub'), mailboxId: mb.id, kind: 'scheduled', message: msg, sendAt, status: 'pending' };
    mb.submissions.push(sub);
    ok(ctx.res, { submissionId: sub.id, emailId: msg.filename, sendAt: new Date(sendAt).toISOString() }, 'Email scheduled');
  });

  router.on('GET', `${M}/submissions`, (ctx) => {
    const mb = ctx.mailbox();
    // Asked by Message-ID: every submission of that message, whatever became of it.
    const messageId = ctx.query.get('messageId');
    const found = messageId
      ? mb.submissions.filter((s) => s.message.messageId === messageId)
      : mb.submissions.filter((s) => s.kind === 'scheduled' && s.status === 'pending');
    ok(ctx.res, { submissions: found.sort((a, b) => a.sendAt - b.sendAt).map(submissionRecord) });
  });

  router.on('POST', `${M}/submissions/:submissionId/cancel`, (ctx) => {
    const mb = ctx.mailbox();
    const sub = mb.submissions.find((s) => s.id === ctx.params.submissionId);
    if (!sub) throw new HttpError(404, 'Submission not found');
    if (sub.status === 'sent') throw new HttpError(409, 'The message has already been sent');
    if (sub.status === 'cancelled') throw new HttpError(409, 'Submission already cancelled');
    sub.status = 'cancelled';
    // The cancelled message is kept as a draft so nothing written is lost.
    sub.message.folder = 'Drafts';
    sub.message.isDraft = true;
    mb.add(sub.message);
    ok(ctx.res, { submissionId: sub.id, draftId: sub.message.filename }, 'Submission cancelled');
  });

  router.on('POST', `${M}/confidential`, async (ctx) => {
    const mb = ctx.mailbox();
    requireSendPermission(ctx, mb);
    checkDailyLimit(mb);
    const body = await ctx.json();
    const days = body.expiresInDays === undefined ? 7 : Number(body.expiresInDays);
    if (!Number.isInteger(days) || days < 1 || days > MAX_CONFIDENTIAL_DAYS) {
      throw new HttpError(400, `expiresInDays must be between 1 and ${MAX_CONFIDENTIAL_DAYS}`, { field: 'expiresInDays' });
    }
    const passcode = text(body, 'passcode');
    const content = outgoing(ctx, mb, body, 'Sent');
    const token = ctx.state.newSecret();
    const expiresAt = ctx.now + days * 86_400_000;
    ctx.state.confidential.set(token, {
      token, mailboxId: mb.id, senderName: content.fromName, senderAddress: content.from, subject: content.subject,
      html: content.html, text: content.text, expiresAt, viewCount: 0,
      ...(passcode ? { passcodeHash: createHash('sha256').update(passcode).digest() } : {}),
    });
    const url = `${ctx.opts.webOrigin}/confidential/${token}`;
    // Recipients get a link, never the content itself.
    const notice = `${content.fromName} sent you a confidential message.\n\nOpen it here: ${url}\n\nThe link expires on ${new Date(expiresAt).toUTCString()}.${passcode ? '\nYou need the passcode from the sender to open it.' : ''}`;
    content.text = notice;
    content.html = `<p>${escapeHtml(content.fromName)} sent you a confidential message.</p><p><a href="${escapeHtml(url)}">Open the message</a></p><p>The link expires on ${escapeHtml(new Date(expiresAt).toUTCString())}.</p>`;
    content.attachments = [];
    mb.add(content);
    mb.submissions.push({ id: ctx.state.newId('sub'), mailboxId: mb.id, kind: 'confidential', message: content, sendAt: ctx.now, status: 'sent' });
    mb.emailsSentToday += 1;
    deliverLocally(ctx.state, content, ctx.now);
    ok(ctx.res, { token, url, expiresAt: new Date(expiresAt).toISOString(), passcodeRequired: Boolean(passcode), emailId: content.filename }, 'Confidential message sent');
  });

  router.on('POST', `${M}/attachments`, async (ctx) => {
    const mb = ctx.mailbox();
    const form = await readForm(ctx.req);
    const file = form.get('file');
    if (!file || typeof file === 'string') throw new HttpError(400, 'The field "file" must hold a file');
    if (file.size > MAX_ATTACHMENT_BYTES) throw new HttpError(413, 'Attachment exceeds the 25 MB limit');
    const blobId = ctx.state.newId('blob');
    const contentType = file.type || 'application/octet-stream';
    ctx.state.blobs.set(blobId, { mailboxId: mb.id, filename: file.name || 'attachment', contentType, bytes: Buffer.from(await file.arrayBuffer()) });
    ok(ctx.res, { blobId, type: contentType, size: file.size, filename: file.name || 'attachment' }, 'Attachment uploaded', 201);
  });

  router.on('GET', `${M}/templates`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, { templates: mb.templates });
  });
}
