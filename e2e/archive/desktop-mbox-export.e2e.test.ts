// The whole mailbox exported as mbox from the data section of the program's own window, when
// it is larger than any one transfer over the bridge may be (256 MiB): the file is written to
// the Downloads folder piece by piece as it arrives, so the program's memory stays flat, and it
// equals the service's own export byte for byte.
import { createHash } from 'node:crypto';
import { createReadStream, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createProfile,
  launchDesktop,
  residentBytesOfTree,
  shellExecutable,
  stopDesktop,
  type DesktopProfile,
  type DesktopRun,
} from '../harness/desktop';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, mailServiceControl, resetMailService } from '../harness/mail-service';
import { freePort, inspectPage, type PageInspector } from '../app/webkit-devtools';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { DEMO_MAILBOX, signInDesktop } from './desktop-session';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/archive');
const [DEMO] = DEMO_ACCOUNTS;
const MIB = 1024 * 1024;
// Ten attachments of 28 MiB: about 380 MiB of mbox once Base64 has grown them.
const BIG_MESSAGES = 10;
const ATTACHMENT_BYTES = 28 * MIB;
/**
 * How much the program (the shell and the engine's processes together) may grow while the export
 * runs. Holding the file in memory even once would take more than the file's size.
 */
const MEMORY_GROWTH_BOUND = 160 * MIB;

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
  let profile: DesktopProfile;
  let run: DesktopRun | undefined;
  let inspector: PageInspector | undefined;

  beforeAll(async () => {
    await resetMailService({ size: 12 });
    const control = mailServiceControl(e2eMailServiceOrigin());
    for (let i = 0; i < BIG_MESSAGES; i++) {
      await control.addMessage({ mailbox: DEMO.email, subject: `Sensor archive ${i}`, text: 'Attached.', attachmentBytes: ATTACHMENT_BYTES });
    }
    profile = createProfile();
    mkdirSync(join(profile.env.HOME, 'Downloads'));
    writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  }, 120_000);
  afterAll(async () => {
    inspector?.close();
    await stopDesktop(run);
    profile?.remove();
    await resetMailService({ size: DEFAULT_SIZE });
  });

  it('streams an export above 256 MiB into Downloads with flat memory, equal to the service\'s export', async () => {
    const port = await freePort();
    run = launchDesktop(shellExecutable('velmora-mail'), { profile, env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` } });
    inspector = await inspectPage(port);
    await signInDesktop(inspector);
    await inspector.evaluate(`(location.assign('/webmail?tool=settings&settingsSection=data'), true)`);
    await inspector.waitFor(`document.querySelector('[data-action="export-mbox"]') !== null`, 30_000);

    const pid = run.pid();
    const before = residentBytesOfTree(pid);
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, residentBytesOfTree(pid))), 250);
    const percents = new Set<string>();
    const progress = setInterval(() => {
      void inspector!.evaluate<string | null>(`document.querySelector('[data-part="progress-percent"]')?.textContent ?? null`)
        .then((text) => text && percents.add(text.trim()))
        .catch(() => undefined);
    }, 500);
    try {
      await inspector.evaluate(`(document.querySelector('[data-action="export-mbox"]').click(), true)`);
      await inspector.waitFor(`document.querySelector('[data-part="transfer-progress"]') !== null`, 30_000);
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
    const reply = await fetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${DEMO_MAILBOX}/export-mbox?folder=all`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    const service = await sha256OfStream(reply.body as unknown as AsyncIterable<Uint8Array>);
    const written = await sha256OfStream(createReadStream(file));
    expect(written.size).toBe(service.size);
    expect(written.hash).toBe(service.hash);

    console.log(`mbox export: ${(written.size / MIB).toFixed(0)} MiB; program memory ${(before / MIB).toFixed(0)} MiB before, ${(peak / MIB).toFixed(0)} MiB at most`);
    expect(peak - before).toBeLessThan(MEMORY_GROWTH_BOUND);
    // The bar moved through the transfer rather than jumping at the end.
    expect(percents.size).toBeGreaterThan(2);
  }, 900_000);
});
