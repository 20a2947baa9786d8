// The desktop update path end to end under Xvfb: in the testbed shell (copied
// into a throw-away install folder) the web client's own installDesktopMenu
// puts its item into the menu bar, and its own useDesktopUpdater finds a
// release on an HTTPS feed on loopback (trusted through a test certificate
// authority, after the first feed address fails), downloads it, has its
// minisign signature checked, swaps the executable and restarts into the new one.
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { SHELL_BUILD_DIR, createProfile, greyLevels, launchDesktop, type DesktopProfile } from '../harness/desktop';
import { buildFixturePage } from '../harness/fixture-page';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/updater');
const FIXTURE = fileURLToPath(new URL('./fixture', import.meta.url));
const ARCH = execFileSync('uname', ['-m'], { encoding: 'utf8' }).trim();
// The release: a program that only says it is the new version.
const NEW_PROGRAM = '#!/bin/sh\necho "NEW-VERSION-RUNNING $*"\n';

function testbed(): string {
  const path = join(SHELL_BUILD_DIR, 'velmora-updater-testbed');
  if (!existsSync(path)) throw new Error(`${path} is missing: build the shell first`);
  return path;
}

// Ends a shell that is still running; one that restarted has ended already.
function stop(run: { signal(name: NodeJS.Signals): void }): void {
  try {
    run.signal('SIGTERM');
  } catch {
    // already gone
  }
}

function probes(lines: string[]): Map<string, unknown> {
  const found = lines
    .filter((line) => line.startsWith('PROBE '))
    .map((line) => JSON.parse(line.slice(6)) as { name: string; value: unknown });
  return new Map(found.map((p) => [p.name, p.value]));
}

interface Keys {
  pubkeyBase64: string;
  secretKey: string;
}

function signingKey(dir: string, name: string): Keys {
  const pub = join(dir, `${name}.pub`);
  const secretKey = join(dir, `${name}.key`);
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', secretKey], { stdio: 'ignore' });
  return { pubkeyBase64: readFileSync(pub).toString('base64'), secretKey };
}

function signature(keys: Keys, file: string): string {
  execFileSync('minisign', ['-S', '-s', keys.secretKey, '-t', 'velmora-mail 1.1.0', '-x', `${file}.minisig`, '-m', file], {
    stdio: 'ignore',
  });
  return readFileSync(`${file}.minisig`).toString('base64');
}

function testAuthority(dir: string): { ca: string; key: Buffer; cert: Buffer } {
  const openssl = (...args: string[]) => execFileSync('openssl', args, { stdio: 'ignore', cwd: dir });
  writeFileSync(join(dir, 'server.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n');
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2', '-subj', '/CN=Velmora Test CA', '-keyout', 'ca.key', '-out', 'ca.pem');
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', 'server.key', '-out', 'server.csr');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2', '-extfile', 'server.ext', '-out', 'server.pem');
  return { ca: join(dir, 'ca.pem'), key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')) };
}

describe('desktop update', () => {
  let dir: string;
  let server: Server;
  let origin: string;
  let ca: string;
  let trusted: Keys;
  let other: Keys;
  let releaseSignature = '';
  let pageDir: string;
  const requests: string[] = [];

  beforeAll(async () => {
    pageDir = await buildFixturePage(FIXTURE, { minify: false });
    dir = mkdtempSync(join(tmpdir(), 'velmora-update-e2e-'));
    const authority = testAuthority(dir);
    ca = authority.ca;
    trusted = signingKey(dir, 'trusted');
    other = signingKey(dir, 'other');
    writeFileSync(join(dir, 'release.bin'), NEW_PROGRAM);
    server = createServer({ key: authority.key, cert: authority.cert }, (req, res) => {
      requests.push(req.url ?? '');
      if (req.url === '/first/latest.json') {
        res.writeHead(502).end('bad gateway');
      } else if (req.url === `/api/mail-app/updates/linux-${ARCH}/1.0.0`) {
        const manifest = {
          version: '1.1.0',
          notes: 'Faster search',
          pub_date: '2026-12-01T10:00:00Z',
          platforms: { [`linux-${ARCH}`]: { url: `${origin}/release.bin`, signature: releaseSignature } },
        };
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(manifest));
      } else if (req.url === '/release.bin') {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': Buffer.byteLength(NEW_PROGRAM) });
        res.end(NEW_PROGRAM);
      } else {
        res.writeHead(404).end();
      }
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `https://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(async () => {
    await new Promise((resolve) => server.close(resolve));
    rmSync(dir, { recursive: true, force: true });
    rmSync(pageDir, { recursive: true, force: true });
  });

  let profile: DesktopProfile;
  let installDir: string;
  let executable: string;
  beforeEach(() => {
    profile = createProfile();
    installDir = mkdtempSync(join(dir, 'install-'));
    executable = join(installDir, 'velmora-mail');
    copyFileSync(testbed(), executable);
    chmodSync(executable, 0o755);
    requests.length = 0;
  });
  afterEach(() => profile.remove());

  function launch() {
    const go = join(profile.env.HOME, 'go');
    const run = launchDesktop(executable, {
      profile,
      env: {
        VELMORA_UPDATER_FEED: JSON.stringify([`${origin}/first/latest.json`, `${origin}/api/mail-app/updates/{{target}}-{{arch}}/{{current_version}}`]),
        VELMORA_UPDATER_PUBKEY: trusted.pubkeyBase64,
        VELMORA_UPDATER_CA: ca,
        VELMORA_UPDATER_GO: go,
        VELMORA_TESTBED_PAGE_DIR: pageDir,
      },
    });
    return { run, go };
  }

  it("puts the client's item into the Help menu, then installs a signed release and restarts into it", async () => {
    releaseSignature = signature(trusted, join(dir, 'release.bin'));
    const { run, go } = launch();
    try {
      // The first line comes after the shell's start: over a minute and a half at a load of 80.
      await run.waitForLine((line) => line.includes('"name":"help-open"'), 180_000);
      const menu = probes(run.lines).get('menu') as { bar: string[]; help: string[] };
      expect(menu.bar).toEqual(['File', 'Edit', 'View', 'Window', 'Help']);
      expect(menu.help.at(-1)).toBe('Check for Updates…');
      expect(probes(run.lines).get('help-open')).toBe(true);
      // Once the bar has drawn, keep a picture of the window with it.
      mkdirSync(ARTIFACTS, { recursive: true });
      const shot = join(ARTIFACTS, 'menu-bar.png');
      const barLevels = async () => {
        await run.screenshot(shot);
        return greyLevels(shot, '1280x22+160+101');
      };
      // The window (1280 x 800, centred on the 1600 x 1000 screen) starts with the
      // bar: grey with dark titles, where the page below is plain white.
      await expect.poll(async () => (await barLevels()).spread, { timeout: 30_000, interval: 250 }).toBeGreaterThan(0.05);
      const bar = await greyLevels(shot, '1280x22+160+101');
      expect(bar.mean).toBeLessThan(0.97);
      expect(bar.spread).toBeGreaterThan(0.05);
      writeFileSync(go, '');

      await run.waitForLine((line) => line.startsWith('NEW-VERSION-RUNNING'), 45_000);
      // Downloaded and installed by the check (off Windows), then restarted.
      expect(probes(run.lines).get('check')).toEqual({ phase: 'ready', version: '1.1.0', error: null });
      expect(readFileSync(executable, 'utf8')).toBe(NEW_PROGRAM);
      expect(requests.slice(0, 2)).toEqual(['/first/latest.json', `/api/mail-app/updates/linux-${ARCH}/1.0.0`]);
    } finally {
      stop(run);
      await run.exited;
    }
    // Two starts (the second one the new program's) and a download, on a busy machine.
  }, 300_000);

  // The start also clears what an earlier program ended mid-download left beside the executable.
  it('removes a partial download left beside the executable, and nothing else; refuses a release signed by another key and keeps the executable', async () => {
    const partial = join(installDir, '.velmora-update-Q7x2Lm');
    const unrelated = join(installDir, 'notes.txt');
    writeFileSync(partial, NEW_PROGRAM.slice(0, 10));
    writeFileSync(unrelated, 'kept');
    releaseSignature = signature(other, join(dir, 'release.bin'));
    const before = readFileSync(executable);
    const { run, go } = launch();
    try {
      await run.waitForLine((line) => line.includes('"name":"menu"'), 180_000);
      expect(existsSync(partial)).toBe(false);
      expect(readFileSync(unrelated, 'utf8')).toBe('kept');
      await run.waitForLine((line) => line.includes('"name":"help-open"'));
      writeFileSync(go, '');
      await run.waitForLine((line) => line.includes('"name":"check"'), 45_000);
      const check = probes(run.lines).get('check') as { phase: string; version: string; error: string };
      expect(check).toMatchObject({ phase: 'error', version: '1.1.0' });
      expect(check.error).toContain('different key');
      expect(readFileSync(executable).equals(before)).toBe(true);
      expect(run.lines.some((line) => line.startsWith('NEW-VERSION-RUNNING'))).toBe(false);
    } finally {
      stop(run);
      await run.exited;
    }
  }, 270_000);
});
