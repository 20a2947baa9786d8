// Settings record, sender identities, Sieve script, masked aliases, delegates,
// AI assistance, push devices and the desktop update feed.
import { isAddress } from '../addresses';
import type { Ctx } from '../context';
import { bool, HttpError, ok, requireText, text } from '../http';
import type { MaskedAlias } from '../model';
import type { Router } from '../router';
import { sieveProblem } from '../sieve';

const M = '/api/mail/mailboxes/:mailboxId';
const ALIAS_FOLDERS = ['', 'INBOX', 'Archive', 'Promotions', 'Updates', 'Spam', 'Trash'];
/** Keys that stay on the device and are never stored here. */
const DEVICE_ONLY_KEYS = ['offline'];
const AI_LIMIT = 50;
const AI_WINDOW_MS = 3_600_000;

export function registerSettings(router: Router<Ctx>): void {
  router.on('GET', `${M}/settings`, (ctx) => ok(ctx.res, { settings: ctx.mailbox().settings }));

  router.on('PUT', `${M}/settings`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const incoming = body.settings && typeof body.settings === 'object' && !Array.isArray(body.settings) ? (body.settings as Record<string, unknown>) : body;
    const undo = incoming.undoSendSeconds;
    if (undo !== undefined && (typeof undo !== 'number' || !Number.isInteger(undo) || undo < 0 || undo > 60)) {
      throw new HttpError(400, 'undoSendSeconds must be a whole number from 0 to 60', { field: 'undoSendSeconds' });
    }
    const next = { ...mb.settings };
    for (const [k, v] of Object.entries(incoming)) if (!DEVICE_ONLY_KEYS.includes(k) && k !== 'mailboxId') next[k] = v;
    mb.settings = next;
    ok(ctx.res, { settings: mb.settings }, 'Settings updated');
  });

  router.on('GET', `${M}/identities`, (ctx) => ok(ctx.res, { identities: ctx.mailbox().identities }));

  router.on('GET', `${M}/sieve`, (ctx) => {
    const mb = ctx.mailbox();
    if (!mb.sieve) throw new HttpError(404, 'No Sieve script for this mailbox');
    ok(ctx.res, { content: mb.sieve });
  });

  router.on('PUT', `${M}/sieve`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    if (typeof body.content !== 'string') throw new HttpError(400, 'content must be the script text');
    const problem = sieveProblem(body.content);
    if (problem) throw new HttpError(400, problem);
    mb.sieve = body.content;
    ok(ctx.res, { content: mb.sieve }, 'Sieve script updated');
  });

  router.on('GET', `${M}/masked-aliases`, (ctx) => ok(ctx.res, { aliases: ctx.mailbox().aliases }));

  router.on('POST', `${M}/masked-aliases`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const secret = ctx.state.newSecret().toLowerCase().replace(/[^a-z0-9]/g, '').slice(0, 8);
    const alias: MaskedAlias = {
      _id: ctx.state.newId(`${mb.id}-al`), localPart: `${mb.address.split('@')[0]}.${secret}`, domainPart: mb.address.split('@')[1],
      label: text(body, 'label'), active: true, receivedCount: 0, applyLabelSlug: '', moveToFolder: '',
    };
    mb.aliases.push(alias);
    ok(ctx.res, { alias, address: `${alias.localPart}@${alias.domainPart}` }, 'Masked alias created', 201);
  });

  router.on('PUT', `${M}/masked-aliases/:aliasId`, async (ctx) => {
    const mb = ctx.mailbox();
    const alias = mb.aliases.find((a) => a._id === ctx.params.aliasId);
    if (!alias) throw new HttpError(404, 'Masked alias not found');
    const body = await ctx.json();
    if (typeof body.moveToFolder === 'string' && !ALIAS_FOLDERS.includes(body.moveToFolder)) throw new HttpError(400, 'Unknown target folder');
    if (typeof body.applyLabelSlug === 'string' && body.applyLabelSlug && !mb.labels.some((l) => l.slug === body.applyLabelSlug)) {
      throw new HttpError(400, 'Unknown label');
    }
    if (typeof body.label === 'string') alias.label = body.label;
    if (typeof body.applyLabelSlug === 'string') alias.applyLabelSlug = body.applyLabelSlug;
    if (typeof body.moveToFolder === 'string') alias.moveToFolder = body.moveToFolder;
    if (typeof body.active === 'boolean') alias.active = body.active;
    ok(ctx.res, { alias }, 'Masked alias updated');
  });

  router.on('DELETE', `${M}/masked-aliases/:aliasId`, (ctx) => {
    const mb = ctx.mailbox();
    const before = mb.aliases.length;
    mb.aliases = mb.aliases.filter((a) => a._id !== ctx.params.aliasId);
    if (mb.aliases.length === before) throw new HttpError(404, 'Masked alias not found');
    ok(ctx.res, { _id: ctx.params.aliasId }, 'Masked alias deleted');
  });

  router.on('GET', `${M}/delegates`, (ctx) => ok(ctx.res, { delegates: ctx.mailbox().delegates }));

  router.on('POST', `${M}/delegates`, async (ctx) => {
    const mb = ctx.mailbox();
    const user = ctx.auth();
    // Only the owner hands out access to a mailbox.
    if (user.mailboxId !== mb.id) throw new HttpError(403, 'Only the mailbox owner can add delegates');
    const body = await ctx.json();
    const email = requireText(body, 'delegateEmail', 'Delegate address').trim().toLowerCase();
    if (!isAddress(email)) throw new HttpError(400, 'Invalid delegate address', { field: 'delegateEmail' });
    if (email === mb.address) throw new HttpError(400, 'A mailbox cannot be delegated to itself');
    if (mb.delegates.some((d) => d.delegateEmail === email && d.status === 'active')) throw new HttpError(409, 'This address is already a delegate');
    const p = (body.permissions ?? {}) as Record<string, unknown>;
    const delegate = {
      _id: ctx.state.newId('dlg'), mailboxId: mb.id, delegateEmail: email, status: 'active' as const,
      permissions: { read: bool(p, 'read', true), send: bool(p, 'send', false), delete: bool(p, 'delete', false), manageLabels: bool(p, 'manageLabels', false) },
      createdAt: new Date(ctx.now).toISOString(),
    };
    mb.delegates.push(delegate);
    ok(ctx.res, { delegate }, 'Delegate added', 201);
  });

  router.on('POST', '/api/mail/delegates/:delegateId/revoke', (ctx) => {
    const user = ctx.auth();
    for (const mb of ctx.state.mailboxes.values()) {
      const d = mb.delegates.find((x) => x._id === ctx.params.delegateId);
      if (!d) continue;
      // The owner may revoke, and a delegate may give up the access.
      if (user.mailboxId !== mb.id && user.email !== d.delegateEmail) break;
      d.status = 'revoked';
      return ok(ctx.res, { delegate: d }, 'Delegate revoked');
    }
    throw new HttpError(404, 'Delegate not found');
  });

  router.on('GET', '/api/mail/ai/config', (ctx) => {
    ctx.auth();
    ok(ctx.res, { enabled: ctx.opts.aiEnabled });
  });

  // The request count belongs to a window of an hour on the service clock; a new window starts at zero.
  const aiUsage = (ctx: Ctx) => {
    if (ctx.now - ctx.state.aiWindowStart >= AI_WINDOW_MS) {
      ctx.state.aiWindowStart = ctx.now;
      ctx.state.aiUsed = 0;
    }
    return { limit: AI_LIMIT, used: ctx.state.aiUsed, windowMs: AI_WINDOW_MS };
  };

  router.on('GET', '/api/mail/ai/usage', (ctx) => {
    ctx.auth();
    ok(ctx.res, aiUsage(ctx));
  });

  const ai = (path: string, answer: (body: Record<string, unknown>) => Record<string, unknown>) =>
    router.on('POST', `${M}/ai/${path}`, async (ctx) => {
      ctx.mailbox();
      const body = await ctx.json();
      if (!ctx.opts.aiEnabled) throw new HttpError(503, 'AI assistance is not configured', { code: 'ai_not_configured' });
      if (aiUsage(ctx).used >= AI_LIMIT) throw new HttpError(429, 'AI request limit reached', { code: 'rate_limited' });
      ctx.state.aiUsed += 1;
      ok(ctx.res, { ...answer(body), usage: aiUsage(ctx) });
    });
  // There is no language model here: the answers are fixed, marked texts that show the flow works.
  ai('draft-reply', (b) => ({
    draft: `Thank you for your message. I will get back to you shortly.${typeof b.userInstructions === 'string' ? `\n\n(${b.userInstructions})` : ''}`,
    detectedSourceLanguage: 'en',
  }));
  ai('translate', (b) => ({ translated: `[${text(b, 'targetLanguage', 'en')}] ${text(b, 'text')}`, detectedSourceLanguage: text(b, 'sourceLanguage', 'en') }));
  ai('detect-language', () => ({ language: 'en' }));
  ai('summarize', (b) => ({ summary: text(b, 'text').split(/(?<=[.!?])\s/)[0] ?? '' }));
  ai('adjust-tone', (b) => ({ result: text(b, 'text') }));

  router.on('POST', `${M}/push-devices`, async (ctx) => {
    ctx.mailbox();
    requireText(await ctx.json(), 'token', 'Device token');
    ok(ctx.res, {}, 'Push device registered');
  });

  router.on('DELETE', `${M}/push-devices/:deviceToken`, (ctx) => {
    ctx.mailbox();
    ok(ctx.res, {}, 'Push device unregistered');
  });
}
