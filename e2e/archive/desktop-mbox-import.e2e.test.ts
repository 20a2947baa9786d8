// An mbox archive imported from the data section of the program's own window: the user picks it in
// the shell's chooser (answered here by the stand-in portal), the shell posts it to the service, and
// the section shows the same progress, result and errors as the page's own upload. A refusal shows
// the service's words; a cancel while bytes go out leaves the mailbox as it was.
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { residentBytes } from '../harness/desktop';
import { portalChooser, type PortalChooser } from '../harness/fake-portal';
import { DEMO_ACCOUNTS, e2eMailService, e2eMailServiceOrigin } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';
import { DEMO_MAILBOX, desktopSuite, signInDesktop, type DesktopSession } from './desktop-session';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/archive');
const [DEMO] = DEMO_ACCOUNTS;
const MIB = 1024 * 1024;

/** An mbox of `count` messages with the given subjects' prefix, the first carrying `bodyBytes` of text. */
function mbox(prefix: string, count: number, bodyBytes: number): string {
  const line = 'Sensor reading 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\n';
  const big = line.repeat(Math.ceil(bodyBytes / line.length));
  return Array.from({ length: count }, (_, i) =>
    [
      'From sender@example.com Mon Jan  5 10:00:00 2026',
      'From: Sender <sender@example.com>',
      `To: ${DEMO.email}`,
      `Subject: ${prefix} ${i + 1}`,
      `Message-ID: <${prefix.replace(/\W+/g, '-')}-${i + 1}@example.com>`,
      'Date: Mon, 05 Jan 2026 10:00:00 +0000',
      'Content-Type: text/plain; charset=utf-8',
      '',
      i === 0 ? big : `Message ${i + 1}.\n`,
    ].join('\n'),
  ).join('\n');
}

/** The whole mailbox as the service exports it: its hash tells whether anything changed. */
async function mailboxExport(token: string): Promise<{ text: string; hash: string }> {
  const reply = await serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${DEMO_MAILBOX}/export-mbox?folder=all`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  const bytes = Buffer.from(await reply.arrayBuffer());
  return { text: bytes.toString('latin1'), hash: createHash('sha256').update(bytes).digest('hex') };
}

describe('mbox import in the desktop window', () => {
  const files: Record<string, string> = {};
  const suite = desktopSuite(async (_control, profile) => {
    for (const [name, prefix, count, size] of [
      ['big', 'Imported through the shell', 3, 24 * MIB],
      // Larger than the loopback's buffers: the service refuses it before it has read it.
      ['refused', 'Refused import', 2, 40 * MIB],
      ['cancelled', 'Cancelled import', 2, 40 * MIB],
    ] as const) {
      files[name] = join(profile.env.HOME, `${name}.mbox`);
      writeFileSync(files[name], mbox(prefix, count, size));
    }
  });

  // One window for the suite, signed in and on the data section, opened by the first test that needs it.
  let opened: Promise<{ session: DesktopSession; chooser: PortalChooser; token: string }> | undefined;
  const dataSection = () =>
    (opened ??= (async () => {
      const chooser = portalChooser(suite.profile().env.HOME);
      const session = await suite.launch(chooser.launch);
      await signInDesktop(session.inspector);
      await session.inspector.evaluate(`(location.assign('/webmail?tool=settings&settingsSection=data'), true)`);
      await session.inspector.waitFor(`document.querySelector('[data-action="import-mbox"]') !== null`, 60_000);
      await session.inspector.evaluate(`(document.querySelector('[data-part="import-emails"]').scrollIntoView({ block: 'center' }), true)`);
      const token = await session.inspector.evaluate<string>(`localStorage.getItem('webmail_token')`);
      return { session, chooser, token };
    })());
  const resultText = `document.querySelector('[data-part="import-result"]')?.textContent.trim() ?? ''`;
  const startImport = async (session: DesktopSession, chooser: PortalChooser, file: string) => {
    chooser.pickNext(file);
    const asked = session.run.lines.length;
    await session.inspector.evaluate(`(document.querySelector('[data-action="import-mbox"]').click(), true)`);
    const line = await session.run.waitForLine((l) => l.startsWith('FILE_CHOOSER ') && session.run.lines.indexOf(l) >= asked, 60_000);
    return JSON.parse(line.slice('FILE_CHOOSER '.length)) as { title: string; filters: { name: string; patterns: string[] }[]; multiple: boolean; directory: boolean };
  };

  // The refusal and the cancel come first, while the mailbox is small: each compares an export of
  // the whole mailbox before and after, which the big import would make large.
  it('shows the service\'s refusal, sent before it read the file, in the section and imports nothing', async () => {
    const { session, chooser, token } = await dataSection();
    const unchanged = await mailboxExport(token);
    await e2eMailService().injectFault({ kind: 'refuse', method: 'POST', path: '/import-mbox', status: 413, message: 'The archive is larger than the free space in your mailbox' });
    await startImport(session, chooser, files.refused);
    await session.inspector.waitFor(`document.querySelector('[data-part="import-result"]')?.dataset.error === 'true'`, 120_000);
    expect(await session.inspector.evaluate<string>(resultText)).toBe('The archive is larger than the free space in your mailbox');
    await session.run.screenshot(join(ARTIFACTS, 'desktop-mbox-import-refused.png'));
    expect((await mailboxExport(token)).hash).toBe(unchanged.hash);
  }, 300_000);

  it('cancels an upload while bytes go out and leaves the mailbox as it was', async () => {
    const { session, chooser, token } = await dataSection();
    const unchanged = await mailboxExport(token);
    // The service reads nothing until the test ends its pause: the upload stops part-way, as on a slow line.
    await e2eMailService().clearRequestLog();
    await e2eMailService().injectFault({ kind: 'delay', method: 'POST', path: '/import-mbox', delayMs: 120_000 });
    await startImport(session, chooser, files.cancelled);
    await session.inspector.waitFor(`/ MB of /.test(document.querySelector('[data-part="progress-text"]')?.textContent ?? '')`, 60_000);
    await session.run.screenshot(join(ARTIFACTS, 'desktop-mbox-import-progress.png'));
    await session.inspector.evaluate(`(document.querySelector('[data-action="cancel-import"]').click(), true)`);
    await session.inspector.waitFor(`document.querySelector('[data-part="import-cancelled"]') !== null`, 30_000);
    expect(await session.inspector.evaluate<string>(`document.querySelector('[data-part="import-cancelled"]').textContent.trim()`)).toBe('Import cancelled.');
    expect(await session.inspector.evaluate<boolean>(`document.querySelector('[data-part="transfer-progress"]') === null`)).toBe(true);
    // The service gets to the cut request once its pause ends; it must have imported nothing.
    const importRequests = async () => (await e2eMailService().requestLog()).filter((entry) => entry.path.endsWith('/import-mbox'));
    await expect.poll(async () => (await importRequests()).some((entry) => entry.fault === 'delay'), { timeout: 30_000 }).toBe(true);
    // One upload went out, and its pause is what ends here.
    expect((await importRequests()).filter((entry) => entry.fault === 'delay')).toHaveLength(1);
    expect(await e2eMailService().endDelays()).toBeGreaterThanOrEqual(1);
    const deadline = Date.now() + 90_000;
    let handled = false;
    while (!handled && Date.now() < deadline) {
      handled = (await importRequests()).some((entry) => entry.ended === true);
      if (!handled) await new Promise((done) => setTimeout(done, 250));
    }
    expect(handled).toBe(true);
    expect((await mailboxExport(token)).hash).toBe(unchanged.hash);
  }, 300_000);

  it('imports a file picked in the shell\'s chooser, with progress, and the mailbox holds its messages', async () => {
    const { session, chooser, token } = await dataSection();
    const pid = session.run.pid();
    const shellSize = () => residentBytes(pid);
    const before = shellSize();
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, shellSize())), 250);
    const texts = new Set<string>();
    const watcher = setInterval(() => {
      void session.inspector.evaluate<string | null>(`document.querySelector('[data-part="progress-text"]')?.textContent ?? null`)
        .then((text) => text && texts.add(text.trim()))
        .catch(() => undefined);
    }, 200);
    try {
      const asked = await startImport(session, chooser, files.big);
      expect(asked).toMatchObject({ title: 'Choose .mbox / .eml file', multiple: false, directory: false });
      expect(asked.filters).toEqual([{ name: 'Mail archives (.mbox, .eml)', patterns: ['*.mbox', '*.eml'] }]);
      await session.inspector.waitFor(`/^Imported \\d+ of \\d+/.test(${resultText}) || document.querySelector('[data-part="import-result"]')?.dataset.error === 'true'`, 300_000);
    } finally {
      clearInterval(sampler);
      clearInterval(watcher);
    }
    expect(await session.inspector.evaluate<string>(resultText)).toBe('Imported 3 of 3. 0 failed.');
    expect(await session.inspector.evaluate<string>(`document.querySelector('[data-part="import-result"]').dataset.error`)).toBe('false');
    await session.run.screenshot(join(ARTIFACTS, 'desktop-mbox-import-done.png'));
    const mailbox = await mailboxExport(token);
    for (let i = 1; i <= 3; i++) expect(mailbox.text).toContain(`Subject: Imported through the shell ${i}`);
    // The shell streams the file from the disk: it never holds it.
    console.log(`mbox import: shell ${(before / MIB).toFixed(0)} MiB before, ${(peak / MIB).toFixed(0)} MiB at most; progress texts ${[...texts].join(' | ')}`);
    expect(peak - before).toBeLessThan(16 * MIB);
    expect(texts.has('Processing on server…')).toBe(true);
  }, 420_000);
});
