// Sign-in, password change and the mailboxes delegated to the signed-in user.
import type { Ctx } from '../context';
import { HttpError, ok, requireText, text } from '../http';
import type { Router } from '../router';

const LOGIN_WINDOW_MS = 15 * 60_000;
const LOGIN_ATTEMPTS = 10;

export function registerAuth(router: Router<Ctx>): void {
  router.on('GET', '/api/mail/health', (ctx) => ok(ctx.res, { status: 'ok' }));

  router.on('POST', '/api/mail/auth/login', async (ctx) => {
    const body = await ctx.json();
    const email = text(body, 'email').trim().toLowerCase();
    const password = text(body, 'password');
    if (!email || !password) throw new HttpError(400, 'Email and password are required');
    const recent = (ctx.state.failedLogins.get(email) ?? []).filter((t) => t > ctx.now - LOGIN_WINDOW_MS);
    if (recent.length >= LOGIN_ATTEMPTS) throw new HttpError(429, 'Too many login attempts. Please try again in a few minutes.');
    const user = ctx.state.userByEmail(email);
    if (!user || user.password !== password) {
      ctx.state.failedLogins.set(email, [...recent, ctx.now]);
      throw new HttpError(401, 'Invalid email or password');
    }
    ctx.state.failedLogins.delete(email);
    ctx.log.userId = user.id;
    const mb = ctx.state.mailboxes.get(user.mailboxId)!;
    const token = ctx.tokens.issue(user.id, user.email, ctx.now, ctx.opts.tokenTtlSeconds);
    ok(ctx.res, {
      token,
      user: { _id: user.id, type: 'mailbox', email: user.email },
      mailbox: { _id: mb.id, address: mb.address, displayName: mb.displayName, domainId: mb.domainId },
    });
  });

  router.on('POST', '/api/mail/auth/change-password', async (ctx) => {
    const user = ctx.auth();
    const body = await ctx.json();
    const current = requireText(body, 'currentPassword', 'Current password');
    const next = requireText(body, 'newPassword', 'New password');
    if (current !== user.password) throw new HttpError(400, 'Current password is incorrect');
    if (next.length < 8) throw new HttpError(400, 'New password must be at least 8 characters');
    user.password = next;
    ok(ctx.res, {}, 'Password changed');
  });

  router.on('GET', '/api/mail/me/delegated-mailboxes', (ctx) => {
    const user = ctx.auth();
    const delegatedMailboxes = [];
    for (const mb of ctx.state.mailboxes.values()) {
      const d = mb.delegates.find((x) => x.status === 'active' && x.delegateEmail === user.email);
      if (d && mb.id !== user.mailboxId) {
        delegatedMailboxes.push({ fullAddress: mb.address, displayName: mb.displayName, mailboxId: mb.id, delegateId: d._id, permissions: d.permissions });
      }
    }
    ok(ctx.res, { delegatedMailboxes });
  });
}
