// Rules, the block list, forwarding, the vacation reply and remote accounts.
import { randomInt } from 'node:crypto';
import { isAddress, isDomain } from '../addresses';
import type { Ctx } from '../context';
import { bool, HttpError, ok, requireText, text, type JsonBody } from '../http';
import type { Mailbox } from '../mailbox';
import type { FilterRule, RemoteAccount } from '../model';
import type { Router } from '../router';
import { rulesFromXml, rulesToXml, RulesDocumentError } from '../rules-xml';

const M = '/api/mail/mailboxes/:mailboxId';

const CONDITION_FIELDS = ['from', 'to', 'subject', 'body', 'has_attachment'];
const CONDITION_OPERATORS = ['contains', 'not_contains'];
const ACTION_TYPES = ['move', 'mark_read', 'star', 'label', 'forward', 'delete'];
const LEGACY_FIELDS = ['from', 'to', 'subject'];
const LEGACY_OPERATORS = ['contains', 'equals', 'starts_with', 'ends_with'];
const LEGACY_ACTIONS = ['move', 'label', 'star', 'mark_read', 'delete'];

/** The rule as stored; throws a 400 naming what is wrong. */
export function validateRule(input: Record<string, unknown>): Omit<FilterRule, '_id'> {
  if (Array.isArray(input.conditions)) {
    const conditions = input.conditions.map((c: Record<string, unknown>) => {
      if (!CONDITION_FIELDS.includes(String(c?.field))) throw new HttpError(400, `Unknown condition field: ${c?.field}`);
      if (!CONDITION_OPERATORS.includes(String(c?.operator))) throw new HttpError(400, `Unknown condition operator: ${c?.operator}`);
      if (c.field !== 'has_attachment' && !String(c.value ?? '').trim()) throw new HttpError(400, 'A condition needs a value');
      return { field: String(c.field), operator: String(c.operator), value: String(c.value ?? '') };
    });
    const actions = Array.isArray(input.actions) ? input.actions.map((a: Record<string, unknown>) => {
      if (!ACTION_TYPES.includes(String(a?.type))) throw new HttpError(400, `Unknown action: ${a?.type}`);
      if (['move', 'label', 'forward'].includes(String(a.type)) && !String(a.value ?? '').trim()) throw new HttpError(400, `The action ${a.type} needs a value`);
      if (a.type === 'forward' && !isAddress(String(a.value))) throw new HttpError(400, 'The forward action needs an email address');
      return a.value !== undefined && a.value !== null ? { type: String(a.type), value: String(a.value) } : { type: String(a.type) };
    }) : [];
    if (conditions.length === 0 || actions.length === 0) throw new HttpError(400, 'A rule needs at least one condition and one action');
    return { conditions, actions };
  }
  if (!LEGACY_FIELDS.includes(String(input.field))) throw new HttpError(400, `Unknown rule field: ${input.field}`);
  if (!LEGACY_OPERATORS.includes(String(input.operator))) throw new HttpError(400, `Unknown rule operator: ${input.operator}`);
  if (!LEGACY_ACTIONS.includes(String(input.action))) throw new HttpError(400, `Unknown rule action: ${input.action}`);
  if (!String(input.value ?? '').trim()) throw new HttpError(400, 'A rule needs a value to match');
  return { field: String(input.field), operator: String(input.operator), value: String(input.value), action: String(input.action), actionValue: String(input.actionValue ?? '') };
}

function findOwned<T>(ctx: Ctx, pick: (mb: Mailbox) => T | undefined, what: string): { mb: Mailbox; item: T } {
  for (const mb of ctx.reachableMailboxes()) {
    const item = pick(mb);
    if (item) return { mb, item };
  }
  throw new HttpError(404, `${what} not found`);
}

/** What happens to the local copy of a forwarded message. */
const FORWARDING_DISPOSITIONS = ['keep', 'mark_read', 'archive', 'delete'];

function publicAccount(a: RemoteAccount): Omit<RemoteAccount, 'password'> {
  const { password: _password, ...rest } = a;
  return rest;
}

function remoteFields(a: RemoteAccount, body: JsonBody): void {
  for (const k of ['name', 'host', 'username', 'applyLabelSlug'] as const) if (typeof body[k] === 'string') a[k] = (body[k] as string).trim();
  if (typeof body.email === 'string') {
    if (!isAddress(body.email.trim())) throw new HttpError(400, 'Invalid email address', { field: 'email' });
    a.email = body.email.trim().toLowerCase();
  }
  if (body.port !== undefined) {
    const port = Number(body.port);
    if (!Number.isInteger(port) || port < 1 || port > 65535) throw new HttpError(400, 'Port must be between 1 and 65535', { field: 'port' });
    a.port = port;
  }
  if (body.protocol !== undefined) {
    if (body.protocol !== 'pop3' && body.protocol !== 'imap') throw new HttpError(400, 'protocol must be pop3 or imap');
    a.protocol = body.protocol;
  }
  if (body.security !== undefined) {
    if (!['ssl', 'tls', 'none'].includes(String(body.security))) throw new HttpError(400, 'security must be ssl, tls or none');
    a.security = body.security as RemoteAccount['security'];
  }
  // The password is write-only and only replaced when a new one is sent.
  if (typeof body.password === 'string' && body.password) a.password = body.password;
  for (const k of ['leaveOnServer', 'skipInbox', 'enabled'] as const) if (typeof body[k] === 'boolean') a[k] = body[k] as boolean;
  if (!a.host) throw new HttpError(400, 'Server is required', { field: 'host' });
  if (!a.email) throw new HttpError(400, 'Email address is required', { field: 'email' });
  if (!a.password) throw new HttpError(400, 'Password is required', { field: 'password' });
}

export function registerRules(router: Router<Ctx>): void {
  router.on('GET', `${M}/filters`, (ctx) => ok(ctx.res, { filters: ctx.mailbox().filters }));

  router.on('POST', `${M}/filters`, async (ctx) => {
    const mb = ctx.mailbox();
    const filter: FilterRule = { _id: ctx.state.newId(`${mb.id}-flt`), ...validateRule(await ctx.json()) };
    mb.filters.push(filter);
    ok(ctx.res, { filter }, 'Filter created', 201);
  });

  router.on('DELETE', '/api/mail/filters/:filterId', (ctx) => {
    const { mb, item } = findOwned(ctx, (m) => m.filters.find((f) => f._id === ctx.params.filterId), 'Filter');
    mb.filters = mb.filters.filter((f) => f !== item);
    ok(ctx.res, { _id: item._id }, 'Filter deleted');
  });

  router.on('GET', `${M}/filters/export`, (ctx) => {
    const xml = rulesToXml(ctx.mailbox().filters);
    ctx.res.writeHead(200, {
      'Content-Type': 'application/xml; charset=utf-8',
      'Content-Length': Buffer.byteLength(xml),
      'Content-Disposition': 'attachment; filename="mailFilters.xml"',
    });
    ctx.res.end(xml);
  });

  router.on('POST', `${M}/filters/import`, async (ctx) => {
    const mb = ctx.mailbox();
    const xml = requireText(await ctx.json(), 'xml', 'Rules document');
    let parsed: Omit<FilterRule, '_id'>[];
    try {
      parsed = rulesFromXml(xml);
    } catch (e) {
      if (e instanceof RulesDocumentError) throw new HttpError(400, e.message);
      throw e;
    }
    // Validate every rule before storing any, so a bad document changes nothing.
    const valid = parsed.map((r, index) => {
      try {
        return validateRule(r);
      } catch (e) {
        throw new HttpError(400, `Rule ${index + 1}: ${(e as Error).message}`);
      }
    });
    const known = new Set(mb.filters.map(({ _id, ...rest }) => JSON.stringify(rest)));
    let imported = 0;
    let skipped = 0;
    for (const r of valid) {
      if (known.has(JSON.stringify(r))) {
        skipped++;
        continue;
      }
      mb.filters.push({ _id: ctx.state.newId(`${mb.id}-flt`), ...r });
      known.add(JSON.stringify(r));
      imported++;
    }
    ok(ctx.res, { imported, skipped, total: valid.length }, `Imported ${imported} rules`);
  });

  router.on('GET', `${M}/blocklist`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, {
      blockedEmails: mb.blocks.filter((b) => b.blockType === 'email').map((b) => ({ _id: b._id, value: b.value, email: b.value })),
      blockedDomains: mb.blocks.filter((b) => b.blockType === 'domain').map((b) => ({ _id: b._id, value: b.value, domain: b.value })),
    });
  });

  router.on('POST', `${M}/blocklist`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const blockType = text(body, 'blockType');
    if (blockType !== 'email' && blockType !== 'domain') throw new HttpError(400, 'blockType must be email or domain');
    const value = requireText(body, 'value', 'Value').trim().toLowerCase().replace(/^@/, '');
    if (blockType === 'email' ? !isAddress(value) : !isDomain(value)) throw new HttpError(400, `Invalid ${blockType === 'email' ? 'email address' : 'domain'}: ${value}`);
    const existing = mb.blocks.find((b) => b.blockType === blockType && b.value === value);
    if (existing) return ok(ctx.res, { block: existing }, 'Already blocked');
    const block = { _id: ctx.state.newId(`${mb.id}-blk`), blockType, value } as const;
    mb.blocks.push(block);
    ok(ctx.res, { block }, 'Blocked', 201);
  });

  router.on('DELETE', '/api/mail/blocklist/:blockId', (ctx) => {
    const { mb, item } = findOwned(ctx, (m) => m.blocks.find((b) => b._id === ctx.params.blockId), 'Block');
    mb.blocks = mb.blocks.filter((b) => b !== item);
    ok(ctx.res, { _id: item._id }, 'Unblocked');
  });

  router.on('GET', `${M}/forwarding`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, { forwarding: mb.forwarding, pending: mb.pendingForwarding.map(({ code: _code, ...p }) => p) });
  });

  router.on('POST', `${M}/forwarding/request`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const address = requireText(body, 'address', 'Forwarding address').trim().toLowerCase();
    if (!isAddress(address)) throw new HttpError(400, 'Invalid forwarding address');
    if (address === mb.address) throw new HttpError(400, 'Mail cannot be forwarded to the mailbox itself');
    const disposition = text(body, 'disposition', 'keep');
    if (!FORWARDING_DISPOSITIONS.includes(disposition)) throw new HttpError(400, 'Unknown disposition');
    // No mail leaves this service: tests read the code through the control interface.
    const code = String(randomInt(100000, 1000000));
    mb.pendingForwarding = mb.pendingForwarding.filter((p) => p.address !== address);
    mb.pendingForwarding.push({ address, disposition, code, requestedAt: new Date(ctx.now).toISOString() });
    ok(ctx.res, { address, disposition }, `A verification code was sent to ${address}`);
  });

  router.on('POST', `${M}/forwarding/verify`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const address = requireText(body, 'address', 'Address').trim().toLowerCase();
    const pending = mb.pendingForwarding.find((p) => p.address === address);
    if (!pending) throw new HttpError(404, 'No verification is pending for this address');
    if (text(body, 'code').trim() !== pending.code) throw new HttpError(400, 'Invalid verification code');
    mb.pendingForwarding = mb.pendingForwarding.filter((p) => p !== pending);
    mb.forwarding = { enabled: true, address, disposition: pending.disposition, verifiedAt: new Date(ctx.now).toISOString() };
    ok(ctx.res, { forwarding: mb.forwarding }, 'Forwarding enabled');
  });

  router.on('DELETE', `${M}/forwarding`, (ctx) => {
    const mb = ctx.mailbox();
    mb.forwarding = { ...mb.forwarding, enabled: false };
    // Turning forwarding off also withdraws a request still waiting for its code.
    mb.pendingForwarding = [];
    ok(ctx.res, { forwarding: mb.forwarding }, 'Forwarding disabled');
  });

  router.on('GET', `${M}/vacation`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, { vacation: mb.vacation, contactsOnly: mb.vacationContactsOnly, orgOnly: mb.vacationOrgOnly });
  });

  router.on('PUT', `${M}/vacation`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const date = (key: string): string | null => {
      const v = body[key];
      if (v === null || v === undefined || v === '') return null;
      if (typeof v !== 'string' || Number.isNaN(Date.parse(v))) throw new HttpError(400, `${key} must be a date-time`, { field: key });
      return new Date(Date.parse(v)).toISOString();
    };
    const next = {
      isEnabled: bool(body, 'isEnabled', mb.vacation.isEnabled), fromDate: date('fromDate'), toDate: date('toDate'),
      subject: text(body, 'subject', mb.vacation.subject), htmlBody: text(body, 'htmlBody', mb.vacation.htmlBody), textBody: text(body, 'textBody', mb.vacation.textBody),
    };
    if (next.fromDate && next.toDate && next.toDate < next.fromDate) throw new HttpError(400, 'The end date lies before the start date');
    mb.vacation = next;
    mb.vacationContactsOnly = bool(body, 'contactsOnly', mb.vacationContactsOnly);
    mb.vacationOrgOnly = bool(body, 'orgOnly', mb.vacationOrgOnly);
    ok(ctx.res, { vacation: mb.vacation, contactsOnly: mb.vacationContactsOnly, orgOnly: mb.vacationOrgOnly }, 'Vacation settings updated');
  });

  router.on('GET', `${M}/remote-accounts`, (ctx) => ok(ctx.res, { accounts: ctx.mailbox().remoteAccounts.map(publicAccount) }));

  router.on('POST', `${M}/remote-accounts`, async (ctx) => {
    const mb = ctx.mailbox();
    const account: RemoteAccount = {
      id: ctx.state.newId(`${mb.id}-ra`), name: '', email: '', host: '', port: 995, protocol: 'pop3', security: 'ssl', username: '', password: '',
      leaveOnServer: true, applyLabelSlug: '', skipInbox: false, enabled: true,
    };
    remoteFields(account, await ctx.json());
    if (!account.username) account.username = account.email;
    if (!account.name) account.name = account.email;
    mb.remoteAccounts.push(account);
    ok(ctx.res, { account: publicAccount(account) }, 'Remote account created', 201);
  });

  router.on('PUT', `${M}/remote-accounts/:accountId`, async (ctx) => {
    const mb = ctx.mailbox();
    const account = mb.remoteAccounts.find((a) => a.id === ctx.params.accountId);
    if (!account) throw new HttpError(404, 'Remote account not found');
    const copy = { ...account };
    remoteFields(copy, await ctx.json());
    Object.assign(account, copy);
    ok(ctx.res, { account: publicAccount(account) }, 'Remote account updated');
  });

  router.on('DELETE', `${M}/remote-accounts/:accountId`, (ctx) => {
    const mb = ctx.mailbox();
    const before = mb.remoteAccounts.length;
    mb.remoteAccounts = mb.remoteAccounts.filter((a) => a.id !== ctx.params.accountId);
    if (mb.remoteAccounts.length === before) throw new HttpError(404, 'Remote account not found');
    ok(ctx.res, { id: ctx.params.accountId }, 'Remote account deleted');
  });

  router.on('POST', `${M}/remote-accounts/:accountId/poll`, (ctx) => {
    const mb = ctx.mailbox();
    const account = mb.remoteAccounts.find((a) => a.id === ctx.params.accountId);
    if (!account) throw new HttpError(404, 'Remote account not found');
    // No outside server is reached from here: the poll is recorded honestly as not connected.
    account.lastPollAt = new Date(ctx.now).toISOString();
    account.lastPollStatus = 'error';
    account.lastError = `Could not connect to ${account.host}:${account.port} (the development service does not reach external servers)`;
    ok(ctx.res, { account: publicAccount(account), fetched: 0 }, 'Poll finished');
  });
}
