// Serves the built web client to a browser context from a made-up origin, the way the
// desktop shell's asset scheme does: a file when one exists, else the host page, and on
// pages the desktop content security policy with the build's script hashes added.
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext } from 'playwright-core';

export const CLIENT_ORIGIN = 'http://velmora.test';

/** The client build under test: dist/ as the test command builds it, or $VELMORA_DIST. */
export const BUILT_CLIENT_DIR = resolve(process.env.VELMORA_DIST ?? fileURLToPath(new URL('../../dist', import.meta.url)));

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

export function cspSource(text: string | Buffer): string {
  return `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
}

/** The exact text of every inline script of a page. */
export function inlineScripts(html: string): string[] {
  return [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
}

function scriptFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return scriptFiles(path);
    return name.endsWith('.js') ? [path] : [];
  });
}

/** The shell's policy for a page: no eval, scripts only from the build and by hash. */
export function desktopPolicy(pageHtml: string): string {
  const hashes = [...scriptFiles(BUILT_CLIENT_DIR).map((f) => cspSource(readFileSync(f))), ...inlineScripts(pageHtml).map(cspSource)];
  return [
    "default-src 'self'",
    'connect-src \'self\' http://127.0.0.1:*',
    "img-src 'self' data: blob: https:",
    "style-src 'self' 'unsafe-inline' https:",
    `script-src 'self' 'unsafe-inline' ${hashes.join(' ')}`,
    "font-src 'self' data: https:",
    "object-src 'none'",
    "base-uri 'self'",
  ].join('; ');
}

function fileFor(pathname: string): string {
  const candidate = normalize(join(BUILT_CLIENT_DIR, decodeURIComponent(pathname)));
  if (candidate.startsWith(BUILT_CLIENT_DIR) && existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  return join(BUILT_CLIENT_DIR, 'index.html');
}

export interface ServeOptions {
  /** Called before a file is answered; a promise holds the answer back until it settles. */
  hold?: (pathname: string) => Promise<void> | void;
  /** "hosting": every answer carries the web build's own "_headers" instead of the desktop policy. */
  headers?: 'desktop' | 'hosting';
}

/** The headers the web build's "_headers" file gives every path ("/*"). */
export function hostingHeaders(): Record<string, string> {
  const lines = readFileSync(join(BUILT_CLIENT_DIR, '_headers'), 'utf8').split('\n');
  if (lines[0] !== '/*') throw new Error('the _headers file does not start with "/*"');
  return Object.fromEntries(
    lines
      .slice(1)
      .filter((line) => line.startsWith('  ') && line.includes(': '))
      .map((line) => [line.trim().slice(0, line.trim().indexOf(': ')), line.trim().slice(line.trim().indexOf(': ') + 2)]),
  );
}

export async function serveBuiltClient(context: BrowserContext, options: ServeOptions = {}): Promise<void> {
  if (!existsSync(join(BUILT_CLIENT_DIR, 'index.html'))) {
    throw new Error(`no built web client in ${BUILT_CLIENT_DIR}: run the web build first`);
  }
  // Nothing leaves the machine: the font service and any other host are unreachable here.
  await context.route((url) => url.origin !== CLIENT_ORIGIN, (route) => route.abort('internetdisconnected'));
  await context.route(`${CLIENT_ORIGIN}/**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    const file = fileFor(pathname);
    await options.hold?.(pathname);
    const body = readFileSync(file);
    const headers: Record<string, string> = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
    if (options.headers === 'hosting') Object.assign(headers, hostingHeaders());
    else if (file.endsWith('.html')) headers['Content-Security-Policy'] = desktopPolicy(body.toString('utf8'));
    await route.fulfill({ status: 200, headers, body });
  });
}

/** Collects the engine's policy-violation reports and page errors from the first script on. */
export const VIOLATION_RECORDER = `
  window.__policyViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__policyViolations.push(e.violatedDirective + ' ' + (e.blockedURI || 'inline'));
  });
`;
