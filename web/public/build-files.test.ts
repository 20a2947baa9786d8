import { describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { contentSecurityPolicy, hostingHeaders, inlineScriptHashes } from './hosting-headers';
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

  const sha256 = (text: string) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
  const HOST_PAGE =
    '<!doctype html><html><head><script>applyTheme()</script><script type="module" src="/assets/index.js"></script>' +
    '<!-- <script>notAScript()</script> --></head><body><script>\n  late();\n</script></body></html>';

  it('hashes exactly the inline scripts of the parsed host page', () => {
    expect(inlineScriptHashes(HOST_PAGE)).toEqual([sha256('applyTheme()'), sha256('\n  late();\n')]);
  });

  it('lets the page reach only itself, the API host and the mail domain over TLS', () => {
    const policy = Object.fromEntries(
      contentSecurityPolicy(settings, [sha256('a()')])
        .split('; ')
        .map((part) => [part.split(' ')[0], part.split(' ').slice(1).join(' ')]),
    );
    expect(policy).toEqual({
      'default-src': "'self'",
      'connect-src': "'self' https://api.mail.example:8443 wss://api.mail.example:8443 https://*.mail.example wss://*.mail.example",
      'img-src': "'self' data: blob: https:",
      'style-src': "'self' 'unsafe-inline' https://fonts.example",
      'script-src': `'self' ${sha256('a()')}`,
      'font-src': "'self' data: https://files.fonts.example",
      'frame-src': "'self' blob:",
      'object-src': "'none'",
      'base-uri': "'self'",
      'frame-ancestors': "'self'",
    });
  });

  it('applies to every path with the fixed security headers', () => {
    const lines = hostingHeaders(settings, HOST_PAGE).split('\n');
    expect(lines[0]).toBe('/*');
    expect(lines[1]).toContain(`script-src 'self' ${sha256('applyTheme()')} ${sha256('\n  late();\n')};`);
    expect(lines.slice(2)).toEqual(['  Referrer-Policy: no-referrer', '  X-Content-Type-Options: nosniff', '  X-Frame-Options: SAMEORIGIN', '']);
  });
});
