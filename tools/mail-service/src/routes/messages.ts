// The mailbox record, its quota, and reading, paging, searching and triaging messages.
import type { Ctx } from '../context';
import { deliverLocally } from '../delivery';
import { HttpError, ok, requireText, text } from '../http';
import type { Mailbox } from '../mailbox';
import { apiMessage, apiMessageDetail, buildMessage, newUid } from '../messages';
import type { StoredMessage } from '../model';
import type { Router } from '../router';
import { compileQuery, folderInScope } from '../search';

const M = '/api/mail/mailboxes/:mailboxId';

function positiveInt(raw: string | null, fallback: number, name: string, max = Number.MAX_SAFE_INTEGER): number {
  if (raw === null || raw === '') return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) < 1) throw new HttpError(400, `${name} must be a positive integer`);
  return Math.min(Number(raw), max);
}

export function registerMessages(router: Router<Ctx>): void {
  router.on('GET', M, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, { mailbox: mailboxRecord(mb) });
  });

  router.on('PUT', M, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    if ('displayName' in body) {
      const name = text(body, 'displayName').trim();
      if (!name) throw new HttpError(400, 'Display name is required');
      if (name.length > 120) throw new HttpError(400, 'Display name is too long');
      mb.displayName = name;
    }
    if (typeof body.signature === 'string') mb.signature = body.signature;
    if (typeof body.signatureMode === 'string') mb.signatureMode = body.signatureMode;
    ok(ctx.res, { mailbox: mailboxRecord(mb) }, 'Mailbox updated');
  });

  router.on('GET', `${M}/quota`, (ctx) => {
    const mb = ctx.mailbox();
    const used = mb.usedBytes();
    ok(ctx.res, {
      usedBytes: used,
      limitBytes: mb.quotaLimitBytes,
      usedPercent: Math.min(100, Math.round((used / mb.quotaLimitBytes) * 1000) / 10),
      planName: mb.planName,
      ...(mb.emailsPerDay !== undefined ? { emailsPerDay: mb.emailsPerDay } : {}),
      emailsSentToday: mb.emailsSentToday,
    });
  });

  router.on('GET', `${M}/messages`, (ctx) => {
    const mb = ctx.mailbox();
    const folder = listFor(mb, ctx.query.get('folder') || 'INBOX');
    const page = positiveInt(ctx.query.get('page'), 1, 'page');
    const perPage = positiveInt(ctx.query.get('perPage'), 50, 'perPage', 500);
    const total = folder.messages.length;
    const slice = folder.messages.slice((page - 1) * perPage, page * perPage);
    ok(ctx.res, {
      folder: folder.name,
      messages: slice.map(apiMessage),
      pagination: { page, perPage, total, totalPages: Math.ceil(total / perPage), hasMore: page * perPage < total },
    });
  });

  router.on('GET', `${M}/message`, (ctx) => {
    const mb = ctx.mailbox();
    const id = ctx.query.get('id');
    if (!id) throw new HttpError(400, 'id is required');
    const msg = mb.message(id);
    if (ctx.query.get('peek') !== '1') mb.setSeen(msg, true);
    ok(ctx.res, { message: apiMessageDetail(msg) });
  });

  router.on('GET', `${M}/changes`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, mb.changes.since(ctx.query.get('since')));
  });

  router.on('POST', `${M}/search`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const q = text(body, 'q').trim();
    if (!q) throw new HttpError(400, 'Search query is required');
    const limit = typeof body.limit === 'number' && body.limit > 0 ? Math.min(Math.floor(body.limit), 500) : 100;
    const search = compileQuery(q);
    const scope = search.folder ?? (text(body, 'folder') || 'anywhere').toLowerCase();
    const found: StoredMessage[] = [];
    for (const folder of mb.folders.values()) {
      if (!folderInScope(folder.name, scope)) continue;
      for (const m of folder.messages) if (search.matches(m)) found.push(m);
    }
    found.sort((a, b) => b.date - a.date);
    ok(ctx.res, { messages: found.slice(0, limit).map(apiMessage), total: found.length });
  });

  router.on('PUT', `${M}/messages/:id/read`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    if (typeof body.read !== 'boolean') throw new HttpError(400, 'read must be true or false');
    const msg = mb.message(ctx.params.id);
    const before = msg.filename;
    mb.setSeen(msg, body.read);
    ok(ctx.res, { id: msg.filename, read: msg.seen, ...(msg.filename !== before ? { newFilename: msg.filename } : {}) });
  });

  router.on('PUT', `${M}/messages/:id/star`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    if (typeof body.starred !== 'boolean') throw new HttpError(400, 'starred must be true or false');
    const msg = mb.message(ctx.params.id);
    msg.flagged = body.starred;
    mb.touch(msg);
    ok(ctx.res, { id: msg.filename, starred: msg.flagged }, msg.flagged ? 'Starred' : 'Unstarred');
  });

  router.on('PUT', `${M}/messages/:id/move`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const target = mb.folder(requireText(body, 'folder', 'Target folder'));
    const msg = mb.message(ctx.params.id);
    const source = text(body, 'sourceFolder') ? mb.findFolder(text(body, 'sourceFolder')) : null;
    if (source && source.name !== msg.folder && !mb.snoozed.has(msg)) throw new HttpError(404, `Message not found in ${source.name}`);
    mb.move(msg, target, ctx.now);
    ok(ctx.res, { id: msg.filename, folder: target.name }, `Message moved to ${target.name}`);
  });

  router.on('DELETE', `${M}/messages/:id`, (ctx) => {
    const mb = ctx.mailbox();
    ctx.requirePermission(mb, 'delete', 'You may not delete mail in this mailbox');
    const msg = mb.message(ctx.params.id);
    // Mail leaves for the Trash first; deleting it there, or a draft, removes it for good.
    if (msg.folder === 'Trash' || msg.folder === 'Drafts' || msg.isDraft) {
      mb.remove(msg);
      ok(ctx.res, { id: msg.filename, permanent: true }, 'Message deleted permanently');
    } else {
      mb.move(msg, mb.folder('Trash'), ctx.now);
      ok(ctx.res, { id: msg.filename, permanent: false }, 'Message moved to Trash');
    }
  });

  router.on('POST', `${M}/messages/:id/snooze`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const until = Date.parse(requireText(body, 'awakenAtIso', 'Wake-up time'));
    if (Number.isNaN(until)) throw new HttpError(400, 'awakenAtIso must be an ISO date-time');
    if (until <= ctx.now) throw new HttpError(400, 'The wake-up time must lie in the future');
    const msg = mb.message(ctx.params.id);
    mb.snooze(msg, until);
    ok(ctx.res, { id: msg.filename, snoozedUntil: new Date(until).toISOString() }, 'Message snoozed');
  });

  router.on('POST', `${M}/messages/:id/labels`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const slug = requireText(body, 'slug', 'Label');
    if (!mb.labels.some((l) => l.slug === slug)) throw new HttpError(404, 'Label not found');
    const msg = mb.message(ctx.params.id);
    if (!msg.labelSlugs.includes(slug)) {
      msg.labelSlugs.push(slug);
      mb.touch(msg);
    }
    ok(ctx.res, { id: msg.filename, labelSlugs: msg.labelSlugs }, 'Label applied');
  });

  router.on('DELETE', `${M}/messages/:id/labels/:slug`, (ctx) => {
    const mb = ctx.mailbox();
    const msg = mb.message(ctx.params.id);
    const before = msg.labelSlugs.length;
    msg.labelSlugs = msg.labelSlugs.filter((s) => s !== ctx.params.slug);
    if (msg.labelSlugs.length !== before) mb.touch(msg);
    ok(ctx.res, { id: msg.filename, labelSlugs: msg.labelSlugs }, 'Label removed');
  });

  router.on('POST', `${M}/mdn/send`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const to = requireText(body, 'dispositionNotificationTo', 'Receipt address').trim().toLowerCase();
    const subject = `Read: ${text(body, 'originalSubject')}`;
    const receipt = buildMessage({
      uid: newUid(ctx.state.newId('m'), ctx.now), folder: 'Sent', from: mb.address, fromName: mb.displayName, to: [to], subject, date: ctx.now, seen: true,
      text: `Your message ${text(body, 'originalMessageId')} was displayed on ${new Date(ctx.now).toUTCString()}.`,
      inReplyTo: text(body, 'originalMessageId'),
    });
    mb.add(receipt);
    deliverLocally(ctx.state, receipt, ctx.now);
    // The original keeps the mark that its receipt went, as a mail server's $MDNSent keyword does.
    const original = [...mb.messages.values()].find((msg) => msg.messageId === text(body, 'originalMessageId') && msg.folder !== 'Sent');
    if (original) {
      original.mdnSent = true;
      mb.touch(original);
    }
    ok(ctx.res, { id: receipt.filename }, 'Receipt sent');
  });
}

/**
 * A folder's list, or one of the two views across folders: "starred" (flagged mail outside
 * Junk and Trash) and "snoozed" (mail waiting to wake), both newest first.
 */
function listFor(mb: Mailbox, requested: string): { name: string; messages: StoredMessage[] } {
  const real = mb.findFolder(requested);
  if (real) return real;
  const view = requested.trim().toLowerCase();
  if (view === 'starred') {
    const messages = [...mb.folders.values()].filter((f) => f.name !== 'Junk' && f.name !== 'Trash').flatMap((f) => f.messages.filter((m) => m.flagged));
    return { name: 'starred', messages: messages.sort((a, b) => b.date - a.date) };
  }
  if (view === 'snoozed') return { name: 'snoozed', messages: [...mb.snoozed].sort((a, b) => b.date - a.date) };
  return mb.folder(requested);
}

export function mailboxRecord(mb: Mailbox): Record<string, unknown> {
  return { _id: mb.id, address: mb.address, displayName: mb.displayName, domainId: mb.domainId, signature: mb.signature, signatureMode: mb.signatureMode };
}
