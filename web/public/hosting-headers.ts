// The header file of the web build ("_headers" at its root) for static web hosts. The desktop
// shell never serves it: it sets its own policy on the pages of its asset store.
import { createHash } from 'node:crypto';
import { JSDOM } from 'jsdom';

export interface HostingHeaderSettings {
  apiOrigin: string;
  makerDomain: string;
  fontStyleHost: string;
  fontFileHost: string;
}

/** The CSP sources ('sha256-…') of the host page's inline scripts, read from the parsed page. */
export function inlineScriptHashes(hostPage: string): string[] {
  const { document } = new JSDOM(hostPage).window;
  return Array.from(document.querySelectorAll('script:not([src])')).map(
    (script) => `'sha256-${createHash('sha256').update(script.textContent ?? '', 'utf8').digest('base64')}'`,
  );
}

/**
 * Scripts run only from the build itself and the host page's own inline scripts (by hash);
 * the page may be framed only by itself (the phone preview), and frames may show the page's
 * own object URLs (attachment previews).
 */
export function contentSecurityPolicy(settings: HostingHeaderSettings, scriptHashes: readonly string[]): string {
  const apiHost = new URL(settings.apiOrigin).host;
  const connect = [`https://${apiHost}`, `wss://${apiHost}`, `https://*.${settings.makerDomain}`, `wss://*.${settings.makerDomain}`];
  return [
    "default-src 'self'",
    `connect-src 'self' ${connect.join(' ')}`,
    "img-src 'self' data: blob: https:",
    `style-src 'self' 'unsafe-inline' https://${settings.fontStyleHost}`,
    ["script-src 'self'", ...scriptHashes].join(' '),
    `font-src 'self' data: https://${settings.fontFileHost}`,
    "frame-src 'self' blob:",
    "object-src 'none'",
    "base-uri 'self'",
    "frame-ancestors 'self'",
  ].join('; ');
}

export function hostingHeaders(settings: HostingHeaderSettings, hostPage: string): string {
  return [
    '/*',
    `  Content-Security-Policy: ${contentSecurityPolicy(settings, inlineScriptHashes(hostPage))}`,
    '  Referrer-Policy: no-referrer',
    '  X-Content-Type-Options: nosniff',
    '  X-Frame-Options: SAMEORIGIN',
    '',
  ].join('\n');
}
