// The test interface (loopback only): reset, faults, the request log, adding mail, options.
import type { Ctx } from '../context';
import type { FaultKind } from '../faults';
import { deliver } from '../delivery';
import { HttpError, ok, requireText, text } from '../http';
import { apiMessage, buildMessage, newUid, storeBlob } from '../messages';
import { bytesAsText, parseRawMessage } from '../mime';
import type { Router } from '../router';
import type { MailService } from '../service';

const FAULT_KINDS: FaultKind[] = ['delay', 'drop', 'rate-limit', 'token-expired', 'html-500', 'out-of-order', 'refuse', 'late', 'hold', 'lost', 'gateway-lost'];

/** Bytes that do not compress and cover every value, the same for the same size. */
function pseudoRandomBytes(size: number): Buffer {
  const bytes = Buffer.allocUnsafe(size);
  let state = 0x9e3779b9 ^ size;
  for (let i = 0; i < size; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

export function registerControl(router: Router<Ctx>, service: MailService): void {
  router.on('POST', '/__control/reset', async (ctx) => {
    const body = await ctx.json();
    const seed = typeof body.seed === 'number' ? body.seed : undefined;
    const size = typeof body.size === 'number' ? body.size : undefined;
    if (size !== undefined && (!Number.isInteger(size) || size < 0 || size > 200_000)) throw new HttpError(400, 'size must be 0 to 200000');
    service.reset({ seed, size });
    service.log.clear();
    ok(ctx.res, { reset: true });
  });

  router.on('POST', '/__control/faults', async (ctx) => {
    const body = await ctx.json();
    const kind = body.kind as FaultKind;
    if (!FAULT_KINDS.includes(kind)) throw new HttpError(400, `kind must be one of ${FAULT_KINDS.join(', ')}`);
    const status = body.status;
    if (status !== undefined && (typeof status !== 'number' || !Number.isInteger(status) || status < 400 || status > 599)) {
      throw new HttpError(400, 'status must be a failure status from 400 to 599');
    }
    try {
      service.addFault({
        kind,
        method: text(body, 'method') || undefined,
        path: text(body, 'path') || undefined,
        times: typeof body.times === 'number' ? body.times : undefined,
        delayMs: typeof body.delayMs === 'number' ? body.delayMs : undefined,
        untilReleased: body.untilReleased === true || undefined,
        message: text(body, 'message') || undefined,
        status: typeof status === 'number' ? status : undefined,
      });
    } catch (e) {
      throw new HttpError(400, (e as Error).message);
    }
    ok(ctx.res, { faults: service.faults.pending });
  });

  router.on('DELETE', '/__control/faults', (ctx) => {
    service.faults.clear();
    ok(ctx.res, { faults: [] });
  });

  router.on('POST', '/__control/release', (ctx) => ok(ctx.res, { released: service.releaseAnswers() }));

  router.on('POST', '/__control/end-delays', (ctx) => ok(ctx.res, { ended: service.endDelays() }));

  router.on('GET', '/__control/requests', (ctx) => ok(ctx.res, { requests: service.log.list() }));

  router.on('DELETE', '/__control/requests', (ctx) => {
    service.log.clear();
    ok(ctx.res, { requests: [] });
  });

  router.on('POST', '/__control/clock', async (ctx) => {
    const body = await ctx.json();
    if (typeof body.advanceMs !== 'number' || body.advanceMs < 0) throw new HttpError(400, 'advanceMs must be a non-negative number');
    service.clockOffsetMs += body.advanceMs;
    ok(ctx.res, { now: new Date(service.options.now()).toISOString() });
  });

  router.on('POST', '/__control/options', async (ctx) => {
    const body = await ctx.json();
    if (body.holdField === 'undoSeconds' || body.holdField === 'holdForSeconds') service.options.holdField = body.holdField;
    if (typeof body.tokenTtlSeconds === 'number' && body.tokenTtlSeconds > 0) service.options.tokenTtlSeconds = body.tokenTtlSeconds;
    if (typeof body.mboxLengthLimitBytes === 'number' && body.mboxLengthLimitBytes >= 0) service.options.mboxLengthLimitBytes = body.mboxLengthLimitBytes;
    if (typeof body.aiEnabled === 'boolean') service.options.aiEnabled = body.aiEnabled;
    if (typeof body.webOrigin === 'string') service.options.webOrigin = body.webOrigin;
    const { now: _now, ...visible } = service.options;
    ok(ctx.res, { options: visible });
  });

  /**
   * Delivers a message into a mailbox as if it had just arrived (the rules and block list apply).
   * `rawBase64` gives the message as bytes, kept exactly; `attachmentBytes` adds an attachment of
   * that many pseudo-random bytes (a big mailbox is built from a few of those).
   */
  router.on('POST', '/__control/messages', async (ctx) => {
    const body = await ctx.json();
    const who = requireText(body, 'mailbox', 'mailbox').toLowerCase();
    const mb = [...service.state.mailboxes.values()].find((m) => m.id === who || m.address === who);
    if (!mb) throw new HttpError(404, 'Mailbox not found');
    const now = service.options.now();
    const date = typeof body.date === 'string' && !Number.isNaN(Date.parse(body.date)) ? Date.parse(body.date) : now;
    const raw = typeof body.rawBase64 === 'string' ? Buffer.from(body.rawBase64, 'base64').toString('latin1') : undefined;
    const parsed = raw === undefined ? null : parseRawMessage(bytesAsText(raw));
    if (raw !== undefined && !parsed) throw new HttpError(400, 'rawBase64 is not a message');
    const size = typeof body.attachmentBytes === 'number' ? body.attachmentBytes : 0;
    if (!Number.isInteger(size) || size < 0 || size > 512 * 1024 * 1024) throw new HttpError(400, 'attachmentBytes must be 0 to 536870912');
    const attachments = size > 0 ? [storeBlob(service.state.blobs, service.state.newId('blob'), { mailboxId: mb.id, filename: 'data.bin', contentType: 'application/octet-stream', bytes: pseudoRandomBytes(size) })] : [];
    const source = buildMessage({
      uid: newUid(service.state.newId('m'), date), folder: 'INBOX', from: parsed?.from || text(body, 'from', 'sender@example.com').toLowerCase(),
      fromName: parsed?.fromName ?? text(body, 'fromName'), to: [mb.address], subject: parsed?.subject ?? text(body, 'subject', '(no subject)'),
      text: parsed?.text ?? (text(body, 'text') || undefined), html: parsed?.html ?? text(body, 'html'), date, attachments,
      ...(parsed?.messageId ? { messageId: parsed.messageId } : {}), raw,
    });
    const msg = deliver(service.state, mb, source, date);
    if (msg && typeof body.folder === 'string' && body.folder) mb.move(msg, mb.folder(body.folder), now);
    ok(ctx.res, { message: msg ? apiMessage(msg) : null, mailboxId: mb.id });
  });

  router.on('GET', '/__control/forwarding-codes', (ctx) => {
    const codes = [...service.state.mailboxes.values()].flatMap((mb) => mb.pendingForwarding.map((p) => ({ mailboxId: mb.id, address: p.address, code: p.code })));
    ok(ctx.res, { codes });
  });

  router.on('GET', '/__control/confidential', (ctx) => {
    const links = [...service.state.confidential.values()].map((c) => ({
      token: c.token, subject: c.subject, mailboxId: c.mailboxId, passcodeRequired: Boolean(c.passcodeHash), expiresAt: new Date(c.expiresAt).toISOString(),
    }));
    ok(ctx.res, { links });
  });
}
