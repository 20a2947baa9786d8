// Bearer tokens: header.payload.signature in Base64url, HMAC-SHA256 signed.
// The payload is JSON with a text `userId`, which the client reads.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

export interface TokenClaims {
  userId: string;
  email: string;
  iat: number;
  exp: number;
}

export type TokenCheck = { ok: true; claims: TokenClaims } | { ok: false; reason: 'Invalid token' | 'Token expired' };

const HEADER = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');

export class TokenSigner {
  constructor(private readonly secret: Buffer = randomBytes(32)) {}

  issue(userId: string, email: string, nowMs: number, ttlSeconds: number): string {
    const iat = Math.floor(nowMs / 1000);
    const claims: TokenClaims = { userId, email, iat, exp: iat + ttlSeconds };
    const payload = Buffer.from(JSON.stringify(claims)).toString('base64url');
    return `${HEADER}.${payload}.${this.sign(`${HEADER}.${payload}`)}`;
  }

  verify(token: string, nowMs: number): TokenCheck {
    const parts = token.split('.');
    if (parts.length !== 3) return { ok: false, reason: 'Invalid token' };
    const expected = Buffer.from(this.sign(`${parts[0]}.${parts[1]}`));
    const given = Buffer.from(parts[2]);
    if (expected.length !== given.length || !timingSafeEqual(expected, given)) return { ok: false, reason: 'Invalid token' };
    let claims: TokenClaims;
    try {
      claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8')) as TokenClaims;
    } catch {
      return { ok: false, reason: 'Invalid token' };
    }
    if (typeof claims.userId !== 'string' || typeof claims.exp !== 'number') return { ok: false, reason: 'Invalid token' };
    if (claims.exp * 1000 <= nowMs) return { ok: false, reason: 'Token expired' };
    return { ok: true, claims };
  }

  private sign(input: string): string {
    return createHmac('sha256', this.secret).update(input).digest('base64url');
  }
}
