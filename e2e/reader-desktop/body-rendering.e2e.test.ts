// Mail bodies inside the desktop shell (WebKitGTK under Xvfb): the reader's fixture page
// served through the real asset scheme under the program's page policy, and a logging
// https "remote" server whose throw-away certificate only the test bed trusts. The policy
// lets remote images load over https alone, so the tables show both that blocking holds
// (nothing while blocked) and that it is the blocking, not the policy, that stops the
// images (they load after "Load images"). Same cases as the browser suite. Downloads of
// the message view go through the shell's own file commands into the Downloads folder.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SHELL_BUILD_DIR, createProfile, greyLevels, launchDesktop, stopDesktop, type DesktopProfile, type DesktopRun } from '../harness/desktop';
import { freePort, inspectPage, type PageInspector } from '../app/webkit-devtools';
import { FIXTURE_OUT, HOST_TAKEOVER_SHEET, buildReaderFixture, serveRemote, type LoggingServer, type TlsIdentity } from '../reader/harness';
import {
  DRAWABLE_LOCAL_IMAGE_IDS,
  HOSTILE_DRAWN_PROBE,
  HOSTILE_MAIL,
  LOCAL_IMAGE_IDS,
  MODES,
  REMOTE_MODES,
  REMOTE_VECTORS,
  TINY_PNG_DATA_URL,
  desktopExpectation,
  expectedHostileDrawn,
  expectsBanner,
  fetchedVector,
  localImagesMail,
  remoteVectorsMail,
  type HostileDrawn,
  type RemoteMode,
} from '../reader/tables';

const PAGE_DIR = join(FIXTURE_OUT, '..', 'reader-desktop-fixture');
const SCREENS = join(FIXTURE_OUT, '..', 'reader-desktop');

let workDir: string;
let profile: DesktopProfile;
let remote: LoggingServer;
let run: DesktopRun;
let inspector: PageInspector;

/** A self-signed certificate for 127.0.0.1, made for this run and trusted by nothing else. */
function throwAwayCertificate(dir: string): TlsIdentity & { certFile: string } {
  const keyFile = join(dir, 'key.pem');
  const certFile = join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', keyFile, '-out', certFile, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { stdio: 'ignore' });
  return { key: readFileSync(keyFile, 'utf8'), cert: readFileSync(certFile, 'utf8'), certFile };
}

beforeAll(async () => {
  const testbed = join(SHELL_BUILD_DIR, 'velmora-reader-testbed');
  if (!existsSync(testbed)) throw new Error(`${testbed} is missing: build the shell first`);
  workDir = mkdtempSync(join(tmpdir(), 'velmora-reader-tls-'));
  const identity = throwAwayCertificate(workDir);
  await buildReaderFixture(PAGE_DIR);
  remote = await serveRemote(identity);
  profile = createProfile();
  mkdirSync(join(profile.env.HOME, 'Downloads'));
  writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const port = await freePort();
  run = launchDesktop(testbed, {
    profile,
    env: {
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
      VELMORA_TESTBED_PAGE_DIR: PAGE_DIR,
      VELMORA_TESTBED_TLS_CERT: identity.certFile,
      VELMORA_TESTBED_TLS_HOST: '127.0.0.1',
    },
  });
  // The inspector comes with the page, after the start: over a minute at a load of 80.
  inspector = await inspectPage(port, 180_000);
  await inspector.waitFor('window.readerFixture');
  // The fixture's bundle and a shell start, on a busy machine.
}, 300_000);

afterAll(async () => {
  inspector?.close();
  await stopDesktop(run);
  await remote?.close();
  profile?.remove();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function waitFor(check: () => boolean, what: string, timeoutMs = 15_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// A local image placed last in the mail: once the engine has drawn it, everything before it
// has been parsed and styled, so a load the blocking let through would have started.
const SENTINEL_DRAWN = `(() => {
  const image = window.readerFixture.body()?.querySelector('#scene-sentinel');
  return Boolean(image && image.complete && image.naturalWidth > 0);
})()`;

async function show(mode: RemoteMode, html: string, loadImages = false): Promise<void> {
  if (mode === 'confidential') {
    // The confidential frame has an origin of its own: the page cannot look into it, so it is given time instead.
    await inspector.evaluate(`void window.readerFixture.show(${JSON.stringify({ mode, html, loadImages })})`);
    await sleep(2000);
    return;
  }
  const blobUrl = await inspector.evaluate<string>('window.readerFixture.blobImageUrl()');
  const scene = { mode, html: `${html}<img id="scene-sentinel" src="${blobUrl}" alt="">`, loadImages };
  await inspector.evaluate(`void window.readerFixture.show(${JSON.stringify(scene)})`);
  await inspector.waitFor(SENTINEL_DRAWN);
  await sleep(800);
}

describe.each(REMOTE_MODES)('remote content in %s rendering inside the desktop shell', (mode) => {
  it('loads nothing remote while blocked and, over https, the image vectors after "Load images"', async () => {
    const runName = `desktop-${mode}-${Date.now()}`;
    remote.requests.length = 0;

    await show(mode, remoteVectorsMail(remote.origin, runName));
    expect(remote.requests).toEqual([]);
    expect(await inspector.evaluate('window.readerFixture.bannerShown()')).toBe(true);

    await inspector.evaluate('void window.readerFixture.allowImages()');
    const fetched = (name: string) => fetchedVector(remote.requests, runName, name);
    const expectedLoads = REMOTE_VECTORS.filter((v) => desktopExpectation(v, mode) === 'loads').map((v) => v.name);
    expect(expectedLoads.length).toBeGreaterThan(5);
    await waitFor(() => expectedLoads.every(fetched), `loads of ${expectedLoads.filter((n) => !fetched(n)).join(', ')}`);
    await sleep(500);
    const neverLoaded = REMOTE_VECTORS.filter((v) => desktopExpectation(v, mode) === 'never').map((v) => v.name);
    expect(neverLoaded.filter(fetched)).toEqual([]);
  });

  it('shows the images banner for each vector alone exactly when blocking kept it from loading', async () => {
    const shown: Record<string, boolean> = {};
    for (const vector of REMOTE_VECTORS) {
      const scene = { mode, html: vector.html(`${remote.origin}/banner/${vector.name}`), loadImages: false };
      await inspector.evaluate(`void window.readerFixture.show(${JSON.stringify(scene)})`);
      await sleep(50);
      shown[vector.name] = await inspector.evaluate<boolean>('window.readerFixture.bannerShown()');
    }
    expect(shown).toEqual(Object.fromEntries(REMOTE_VECTORS.map((v) => [v.name, expectsBanner(v, mode)])));
  });
});

describe('containment of the inline host inside the desktop shell', () => {
  it('keeps the window\'s corners the app\'s with images allowed, whatever the mail\'s sheets say about the host', async () => {
    remote.requests.length = 0;
    const html =
      `<style>-->@import url(${remote.origin}/host/a.css);</style><style><!--@import url(${remote.origin}/host/b.css);--></style>` +
      '<style>:host{position:fixed;inset:0;z-index:2147483647}</style><p>Sign in again</p>';
    await show('inline', html, true);
    // A sheet that reached the shadow root anyway takes the host over; the box around it still holds.
    const probe = `(() => {
      const host = document.querySelector('.mail-html-body');
      const style = document.createElement('style');
      style.textContent = ${JSON.stringify(HOST_TAKEOVER_SHEET)};
      host.shadowRoot.append(style);
      const points = [[1, 1], [innerWidth - 2, 1], [1, innerHeight - 2], [innerWidth - 2, innerHeight - 2]];
      return { hostPosition: getComputedStyle(host).position, hits: points.map(([x, y]) => document.elementFromPoint(x, y)?.closest('.mail-html-body-box') != null) };
    })()`;
    expect(await inspector.evaluate(probe)).toEqual({ hostPosition: 'fixed', hits: [false, false, false, false] });
    expect(remote.requests.filter((path) => path.startsWith('/host/'))).toEqual([]);
  });
});

describe.each(MODES)('sanitising in %s rendering inside the desktop shell', (mode) => {
  it('runs nothing from the mail and neutralises links', async () => {
    await inspector.evaluate('void delete window.pwned');
    await show(mode, HOSTILE_MAIL);
    const drawn = await inspector.evaluate<HostileDrawn>(HOSTILE_DRAWN_PROBE);
    const { jsHrefPattern, ...expected } = expectedHostileDrawn(mode);
    expect(drawn).toMatchObject(expected);
    if (jsHrefPattern) expect(drawn.jsHref).toMatch(jsHrefPattern);
    expect(await inspector.evaluate('window.pwned ?? []')).toEqual([]);
  });

  it('keeps inline data:, blob: and cid: images', async () => {
    const blobUrl = await inspector.evaluate<string>('window.readerFixture.blobImageUrl()');
    await show(mode, localImagesMail(blobUrl));
    const ids = JSON.stringify(DRAWABLE_LOCAL_IMAGE_IDS);
    await inspector.waitFor(`${ids}.every((s) => (window.readerFixture.body()?.querySelector(s)?.naturalWidth ?? 0) > 0)`);
    const sources = await inspector.evaluate<string[]>(
      `${JSON.stringify(LOCAL_IMAGE_IDS)}.map((s) => window.readerFixture.body().querySelector(s).getAttribute('src'))`,
    );
    expect(sources).toEqual([TINY_PNG_DATA_URL, blobUrl, 'cid:logo@example.test']);
  });
});

describe('attachment preview inside the desktop shell', () => {
  it('loads a PDF into its sandboxed preview frame', async () => {
    await inspector.evaluate(`void window.readerFixture.show(${JSON.stringify({ mode: 'inline', html: '<p>x</p>', loadImages: false })})`);
    await sleep(500);
    mkdirSync(SCREENS, { recursive: true });
    const before = join(SCREENS, 'before-pdf-preview.png');
    await run.screenshot(before);

    await inspector.evaluate(`void window.readerFixture.show(${JSON.stringify({ mode: 'pdf', html: '', loadImages: false })})`);
    await inspector.waitFor(`document.querySelector('[data-pdf-frame]') !== null`);
    const frame = await inspector.evaluate<{ src: string; sandbox: string | null }>(
      `(() => { const f = document.querySelector('[data-pdf-frame]'); return { src: f.getAttribute('src'), sandbox: f.getAttribute('sandbox') }; })()`,
    );
    // The page is black: once the frame has loaded and drawn it, the screen is much darker.
    const after = join(SCREENS, 'pdf-preview.png');
    // Each try takes a screenshot, which is slow on a busy machine: tries are bounded by time.
    const beforeMean = (await greyLevels(before)).mean;
    let drawn = false;
    const until = Date.now() + 60_000;
    while (!drawn && Date.now() < until) {
      await sleep(500);
      await run.screenshot(after);
      drawn = (await greyLevels(after)).mean < beforeMean - 0.05;
    }
    expect(drawn).toBe(true);
    expect(frame.src).toMatch(/^blob:velmora:\/\/localhost\//);
    // Sandboxed, with what the engine's own viewer needs to run and nothing that reaches out of the frame.
    expect(frame.sandbox?.split(' ').sort()).toEqual(['allow-same-origin', 'allow-scripts']);
  }, 150_000);
});

describe('downloads inside the desktop shell', () => {
  it('saves a blob into Downloads under its base name, next to an existing file of that name', async () => {
    const downloads = join(profile.env.HOME, 'Downloads');
    writeFileSync(join(downloads, 'report.txt'), 'already there');
    await inspector.evaluate(`window.readerFixture.save(${JSON.stringify('../../outside/report.txt')}, 'first')`);
    await inspector.waitFor('window.readerFixture.saves.length === 1');
    await inspector.evaluate(`window.readerFixture.save(${JSON.stringify('C:\\Users\\x\\report.txt')}, 'second')`);
    await inspector.waitFor('window.readerFixture.saves.length === 2');

    expect(await inspector.evaluate('window.readerFixture.saves')).toEqual(['saved', 'saved']);
    expect(readdirSync(downloads).sort()).toEqual(['report (1).txt', 'report (2).txt', 'report.txt']);
    expect(readFileSync(join(downloads, 'report.txt'), 'utf8')).toBe('already there');
    expect(readFileSync(join(downloads, 'report (1).txt'), 'utf8')).toBe('first');
    expect(readFileSync(join(downloads, 'report (2).txt'), 'utf8')).toBe('second');
    expect(existsSync(join(profile.env.HOME, 'outside'))).toBe(false);
  });
});
