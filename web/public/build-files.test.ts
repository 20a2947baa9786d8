import { describe, expect, it } from 'vitest';
import { contentSecurityPolicy, hostingHeaders } from './hosting-headers';
import { serviceWorkerOptions, servesAppShell } from './service-worker';

describe('the service worker of the web build', () => {
  it.each([
    ['/', true],
    ['/webmail', true],
    ['/webmail/inbox', true],
    ['/webmail/settings?x=1.2', true],
    ['/webmail?_u=1767225600000', true],
    ['/webmail/login?email=a@b.example', true],
    ['/downloads.v2/list', true],
    ['/sw.js?v=2', false],
    ['/confidential/AbC123', true],
    ['/api/mail/folders', false],
    ['/api/', false],
    ['/version.json', false],
    ['/assets/index-abc.js', false],
    ['/webmail/report.pdf', false],
    ['/apiary', true],
  ])('answers a navigation to %s with the app shell: %s', (path, shell) => {
    expect(servesAppShell(path)).toBe(shell);
  });

  it('caches the whole build but never the version stamp, and waits to be asked to take over', () => {
    const options = serviceWorkerOptions('/out');
    expect(options).toMatchObject({ swDest: '/out/sw.js', navigateFallback: '/app-shell.html', skipWaiting: false, cleanupOutdatedCaches: true });
    expect(options.globIgnores).toContain('version.json');
    expect(options.globPatterns).toEqual(['**/*.{html,js,css,png,svg,webmanifest}']);
  });
});

describe('the hosting headers', () => {
  const settings = {
    apiOrigin: 'https://api.mail.example:8443',
    makerDomain: 'mail.example',
    fontStyleHost: 'fonts.example',
    fontFileHost: 'files.fonts.example',
  };

  it('lets the page reach only itself, the API host and the mail domain over TLS', () => {
    const policy = Object.fromEntries(
      contentSecurityPolicy(settings)
        .split('; ')
        .map((part) => [part.split(' ')[0], part.split(' ').slice(1).join(' ')]),
    );
    expect(policy).toEqual({
      'default-src': "'self'",
      'connect-src': "'self' https://api.mail.example:8443 wss://api.mail.example:8443 https://*.mail.example wss://*.mail.example",
      'img-src': "'self' data: blob: https:",
      'style-src': "'self' 'unsafe-inline' https://fonts.example",
      'script-src': "'self' 'unsafe-inline'",
      'font-src': "'self' data: https://files.fonts.example",
      'frame-src': "'self'",
      'object-src': "'none'",
      'base-uri': "'self'",
      'frame-ancestors': "'none'",
    });
  });

  it('applies to every path with the fixed security headers', () => {
    const lines = hostingHeaders(settings).split('\n');
    expect(lines[0]).toBe('/*');
    expect(lines.slice(2)).toEqual(['  Referrer-Policy: no-referrer', '  X-Content-Type-Options: nosniff', '  X-Frame-Options: DENY', '']);
  });
});
