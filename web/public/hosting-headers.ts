// The header file of the web build ("_headers" at its root) for static web hosts. The desktop
// shell never serves it: it sets its own policy on the pages of its asset store.

export interface HostingHeaderSettings {
  apiOrigin: string;
  makerDomain: string;
  fontStyleHost: string;
  fontFileHost: string;
}

export function contentSecurityPolicy(settings: HostingHeaderSettings): string {
  const apiHost = new URL(settings.apiOrigin).host;
  const connect = [`https://${apiHost}`, `wss://${apiHost}`, `https://*.${settings.makerDomain}`, `wss://*.${settings.makerDomain}`];
  return [
    "default-src 'self'",
    `connect-src 'self' ${connect.join(' ')}`,
    "img-src 'self' data: blob: https:",
    `style-src 'self' 'unsafe-inline' https://${settings.fontStyleHost}`,
    "script-src 'self' 'unsafe-inline'",
    `font-src 'self' data: https://${settings.fontFileHost}`,
    "frame-src 'self'",
    "object-src 'none'",
    "base-uri 'self'",
    "frame-ancestors 'none'",
  ].join('; ');
}

export function hostingHeaders(settings: HostingHeaderSettings): string {
  return [
    '/*',
    `  Content-Security-Policy: ${contentSecurityPolicy(settings)}`,
    '  Referrer-Policy: no-referrer',
    '  X-Content-Type-Options: nosniff',
    '  X-Frame-Options: DENY',
    '',
  ].join('\n');
}
