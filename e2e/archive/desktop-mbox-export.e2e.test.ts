// The whole mailbox exported as mbox from the data section of the program's own window, when
// it is larger than any one transfer over the bridge may be (256 MiB): the shell writes the
// service's reply into the Downloads folder as it arrives, so the program's memory stays flat,
// and it equals the service's own export byte for byte. A refusal and a cancel leave nothing.
import { createHash } from 'node:crypto';
import { createReadStream, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { residentBytesByProcess, residentTreeSampler } from '../harness/desktop';
import { DEMO_ACCOUNTS, e2eMailService, e2eMailServiceOrigin } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';
import { DEMO_MAILBOX, desktopSuite, signInDesktop, type DesktopSession } from './desktop-session';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/archive');
const [DEMO] = DEMO_ACCOUNTS;
const MIB = 1024 * 1024;
// Seven attachments of 28 MiB: about 268 MiB of mbox once Base64 and its line breaks have grown
// them, just over the bridge's limit, which is all the export has to pass.
const BIG_MESSAGES = 7;
const ATTACHMENT_BYTES = 28 * MIB;
/**
 * How much the shell's own process may grow while the export runs: it holds one piece of a few
 * megabytes (and the copies of it on the way to the disk; freed memory is not always handed back
 * at once). Holding the file, as one transfer over the bridge did, would take more than its size. (The engine's web and network processes are logged: the
 * engine's fetch stream takes what a fast loopback service sends without waiting for the page.)
 */
const SHELL_GROWTH_BOUND = 160 * MIB;

async function sha256OfStream(stream: AsyncIterable<Uint8Array>): Promise<{ hash: string; size: number }> {
  const hash = createHash('sha256');
  let size = 0;
  for await (const piece of stream) {
    hash.update(piece);
    size += piece.byteLength;
  }
  return { hash: hash.digest('hex'), size };
}

describe('mbox export in the desktop window', () => {
  const suite = desktopSuite(async (control, profile) => {
    for (let i = 0; i < BIG_MESSAGES; i++) {
      await control.addMessage({ mailbox: DEMO.email, subject: `Sensor archive ${i}`, text: 'Attached.', attachmentBytes: ATTACHMENT_BYTES });
    }
    mkdirSync(join(profile.env.HOME, 'Downloads'));
    writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  });

  // One window for the suite, signed in and on the data section, opened by the first test that needs it.
  let opened: Promise<DesktopSession> | undefined;
  const dataSection = () =>
    (opened ??= (async () => {
      const session = await suite.launch();
      await signInDesktop(session.inspector);
      await session.inspector.evaluate(`(location.assign('/webmail?tool=settings&settingsSection=data'), true)`);
      await session.inspector.waitFor(`document.querySelector('[data-action="export-mbox"]') !== null`, 60_000);
      await session.inspector.evaluate(`(document.querySelector('[data-part="export-emails"]').scrollIntoView({ block: 'center' }), true)`);
      return session;
    })());
  const downloadsOf = (session: DesktopSession) => readdirSync(join(session.profile.env.HOME, 'Downloads')).sort();

  it('streams an export above 256 MiB into Downloads with flat memory, equal to the service\'s export', async () => {
    const { profile, run, inspector } = await dataSection();

    const pid = run.pid();
    const sample = residentTreeSampler(pid);
    const shellSize = (sizes: Map<string, number>) => sizes.get(`${pid} velmora-mail`) ?? 0;
    const treeSize = (sizes: Map<string, number>) => [...sizes.values()].reduce((sum, bytes) => sum + bytes, 0);
    const first = sample();
    const shellBefore = shellSize(first);
    const before = treeSize(first);
    let peak = before;
    let shellPeak = shellBefore;
    const peaks = new Map<string, number>();
    const sampler = setInterval(() => {
      const sizes = sample();
      peak = Math.max(peak, treeSize(sizes));
      shellPeak = Math.max(shellPeak, shellSize(sizes));
      for (const [name, bytes] of sizes) peaks.set(name, Math.max(peaks.get(name) ?? 0, bytes));
    }, 250);
    // The service streams a big export without a length: the text counts what has arrived.
    const progressTexts = new Set<string>();
    const progress = setInterval(() => {
      void inspector.evaluate<string | null>(`document.querySelector('[data-part="progress-text"]')?.textContent ?? null`)
        .then((text) => text && progressTexts.add(text.trim()))
        .catch(() => undefined);
    }, 500);
    const started = Date.now();
    try {
      await inspector.evaluate(`(document.querySelector('[data-action="export-mbox"]').click(), true)`);
      await inspector.waitFor(`document.querySelector('[data-part="transfer-progress"]') !== null`, 30_000);
      // The page keeps drawing while the pieces stream: the bar, the size so far and Cancel.
      await inspector.waitFor(`/MB downloaded/.test(document.querySelector('[data-part="progress-text"]')?.textContent ?? '')`, 120_000);
      await run.screenshot(join(ARTIFACTS, 'desktop-mbox-export-progress.png'));
      await inspector.waitFor(
        `document.querySelector('[data-part="export-done"]') !== null || document.querySelector('[data-part="export-error"]') !== null`,
        600_000,
      );
    } finally {
      clearInterval(sampler);
      clearInterval(progress);
    }
    expect(await inspector.evaluate<string | null>(`document.querySelector('[data-part="export-error"]')?.textContent ?? null`)).toBeNull();
    await run.screenshot(join(ARTIFACTS, 'desktop-mbox-export-done.png'));

    const downloads = join(profile.env.HOME, 'Downloads');
    expect(readdirSync(downloads)).toEqual(['mailbox.mbox']);
    const file = join(downloads, 'mailbox.mbox');
    expect(statSync(file).size).toBeGreaterThan(256 * MIB);

    const token = await inspector.evaluate<string>(`localStorage.getItem('webmail_token')`);
    const reply = await serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${DEMO_MAILBOX}/export-mbox?folder=all`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    const service = await sha256OfStream(reply.body as unknown as AsyncIterable<Uint8Array>);
    const written = await sha256OfStream(createReadStream(file));
    expect(written.size).toBe(service.size);
    expect(written.hash).toBe(service.hash);

    const after = residentBytesByProcess(pid);
    console.log(`mbox export: ${(written.size / MIB).toFixed(0)} MiB in ${((Date.now() - started) / 1000).toFixed(1)} s; program memory ${(before / MIB).toFixed(0)} MiB before, ${(peak / MIB).toFixed(0)} MiB at most`);
    for (const [name, bytes] of peaks) console.log(`  ${name}: ${((after.get(name) ?? 0) / MIB).toFixed(0)} MiB now, ${(bytes / MIB).toFixed(0)} MiB at most`);
    expect(shellBefore).toBeGreaterThan(0);
    expect(shellPeak - shellBefore).toBeLessThan(SHELL_GROWTH_BOUND);
    // The progress moved through the transfer rather than jumping at the end.
    expect([...progressTexts].filter((text) => / MB downloaded$/.test(text)).length).toBeGreaterThan(2);
  }, 900_000);

  it('shows the service\'s refusal in the section and writes nothing', async () => {
    const session = await dataSection();
    const before = downloadsOf(session);
    await e2eMailService().injectFault({ kind: 'refuse', method: 'GET', path: '/export-mbox', status: 503, message: 'Exports are paused for maintenance' });
    await session.inspector.evaluate(`(document.querySelector('[data-action="export-mbox"]').click(), true)`);
    await session.inspector.waitFor(`document.querySelector('[data-part="export-error"]') !== null`, 60_000);
    expect(await session.inspector.evaluate<string>(`document.querySelector('[data-part="export-error"]').textContent.trim()`)).toBe('Exports are paused for maintenance');
    await session.run.screenshot(join(ARTIFACTS, 'desktop-mbox-export-refused.png'));
    expect(downloadsOf(session)).toEqual(before);
  }, 300_000);

  it('cancels a running export and leaves no part of it in Downloads', async () => {
    const session = await dataSection();
    const before = downloadsOf(session);
    await session.inspector.evaluate(`(document.querySelector('[data-action="export-mbox"]').click(), true)`);
    await session.inspector.waitFor(`/MB downloaded/.test(document.querySelector('[data-part="progress-text"]')?.textContent ?? '')`, 120_000);
    // A part is on the disk under a temporary name while the export runs.
    expect(downloadsOf(session).length).toBe(before.length + 1);
    await session.inspector.evaluate(`(document.querySelector('[data-action="cancel-export"]').click(), true)`);
    await session.inspector.waitFor(`document.querySelector('[data-part="export-cancelled"]') !== null`, 60_000);
    expect(await session.inspector.evaluate<boolean>(`document.querySelector('[data-part="export-error"]') === null`)).toBe(true);
    expect(downloadsOf(session)).toEqual(before);
  }, 300_000);
});
