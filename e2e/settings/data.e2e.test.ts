// The data section through the real mail page in chromium against the development mail
// service: rules in and out as XML (a broken document refused whole), a folder exported and
// mail imported as mbox with duplicates skipped, delegates invited and revoked, the export
// written to Downloads through the desktop shell's bridge, and pictures in both themes.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { downloadedBytes } from '../harness/browser';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { followSystemTheme, inBothThemes, settledInBothThemes } from '../harness/themes';
import { asDesktopShell, openSection } from './settings-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('settings-data');
const [DEMO] = DEMO_ACCOUNTS;

function mboxOf(ids: string[]): string {
  return ids
    .map((id) => `From sender@example.com Mon Jan  5 09:00:00 2026\nFrom: Sender <sender@example.com>\nTo: ${DEMO.email}\nSubject: Imported ${id}\nMessage-ID: <${id}@import.example>\nDate: Mon, 05 Jan 2026 09:00:00 +0000\n\nBody of ${id}\n\n`)
    .join('');
}

const file = (name: string, text: string, mimeType = 'application/mbox') => ({ name, mimeType, buffer: Buffer.from(text) });
const part = (page: Page, name: string) => page.locator(`[data-part="${name}"]`);

describe('the data section against the development mail service', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 }, acceptDownloads: true }, signIn: { firstLoad: false, timeout: 90_000 } });
  beforeAll(async () => {
    await openSection(mail.page, mail.origin, 'data', { timeout: 90_000 });
  });

  it('shows the storage use read from the service', async () => {
    await expect.poll(() => part(mail.page, 'usage-text').textContent()).toMatch(/^\s*\d.* of \d.*$/);
    expect(await part(mail.page, 'usage-text').textContent()).not.toContain('—');
  });

  it('imports a rules document, refuses a broken one without change, and exports the rules as XML', async () => {
    const before = (await mailboxApi<{ filters: unknown[] }>(mail.page, '/filters')).filters.length;
    const rule = '<mailFilters version="1"><filter><condition field="subject" operator="contains" value="receipt"/><action type="label" value="finance"/></filter></mailFilters>';
    await part(mail.page, 'rules-file').setInputFiles(file('rules.xml', rule, 'application/xml'));
    await expect.poll(() => part(mail.page, 'rules-status').textContent()).toBe('Rules imported');
    expect((await mailboxApi<{ filters: unknown[] }>(mail.page, '/filters')).filters).toHaveLength(before + 1);

    const broken = '<mailFilters><filter field="from" action="star" value="a"/><filter field="size" action="star" value="1"/></mailFilters>';
    await part(mail.page, 'rules-file').setInputFiles(file('broken.xml', broken, 'application/xml'));
    await expect.poll(() => part(mail.page, 'rules-status').textContent()).toBe('Import failed.');
    expect(await part(mail.page, 'rules-reason').textContent()).toMatch(/^Rule 2: /);
    expect((await mailboxApi<{ filters: unknown[] }>(mail.page, '/filters')).filters).toHaveLength(before + 1);

    const [download] = await Promise.all([mail.page.waitForEvent('download'), mail.page.click('[data-action="export-rules"]')]);
    expect(download.suggestedFilename()).toBe('mailFilters.xml');
    expect((await downloadedBytes(download)).toString('utf8')).toContain('value="receipt"');
  });

  it('exports the inbox as an mbox download with progress to its end', async () => {
    await mail.page.selectOption('#data-export-folder', 'inbox');
    const [download] = await Promise.all([mail.page.waitForEvent('download'), mail.page.click('[data-action="export-mbox"]')]);
    expect(download.suggestedFilename()).toBe('INBOX.mbox');
    expect((await downloadedBytes(download)).toString('utf8')).toMatch(/^From \S+ \w{3} \w{3} [ \d]\d /);
    await expect.poll(() => part(mail.page, 'export-done').textContent()).toBe('Export downloaded.');
    expect(await part(mail.page, 'transfer-progress').count()).toBe(0);
  });

  it('shows the service\'s own words when it refuses the export', async () => {
    await mail.service.injectFault({ kind: 'rate-limit', path: '/export-mbox', message: 'Exports are limited to one per minute' });
    await mail.page.click('[data-action="export-mbox"]');
    await expect.poll(() => part(mail.page, 'export-error').textContent()).toBe('Exports are limited to one per minute');
  });

  it('imports mail into a folder, skips what the mailbox holds and refuses a file that is no mail', async () => {
    const ids = Array.from({ length: 10 }, (_, index) => `msg-${index}`);
    await mail.page.selectOption('#data-import-folder', 'archive');
    await part(mail.page, 'mbox-file').setInputFiles(file('first.mbox', mboxOf(ids.slice(0, 2))));
    await expect.poll(() => part(mail.page, 'import-result').textContent()).toBe('Imported 2 of 2. 0 failed.');

    await part(mail.page, 'mbox-file').setInputFiles(file('all.mbox', mboxOf(ids)));
    await expect.poll(() => part(mail.page, 'import-result').textContent()).toBe('Imported 8 of 10. 0 failed, 2 skipped (already in mailbox).');
    expect(await part(mail.page, 'import-result').getAttribute('data-error')).toBe('false');
    const archived = await mailboxApi<{ messages: { subject: string }[] }>(mail.page, '/messages?folder=Archive&perPage=200');
    expect(archived.messages.filter((m) => m.subject.startsWith('Imported msg-'))).toHaveLength(10);
    await part(mail.page, 'import-emails').scrollIntoViewIfNeeded();
    await mail.page.screenshot({ path: `${ARTIFACTS}import-result.png` });

    await part(mail.page, 'mbox-file').setInputFiles(file('scan.pdf', '%PDF-1.7\nnot mail\n', 'application/pdf'));
    await expect.poll(() => part(mail.page, 'import-result').textContent()).toBe('The file is neither an mbox archive nor a single message');
    expect(await part(mail.page, 'import-result').getAttribute('data-error')).toBe('true');
  });

  it('invites a delegate in lower case and revokes the access, keeping the row', async () => {
    await part(mail.page, 'no-delegates').waitFor();
    await mail.page.fill('#data-delegate-email', 'Alex@Velmora.TEST');
    await mail.page.click('[data-action="add-delegate"]');
    await expect.poll(() => part(mail.page, 'delegate-status').textContent()).toBe('Delegate invited');
    const row = mail.page.locator('[data-delegate="alex@velmora.test"]');
    await expect.poll(() => row.locator('[data-part="delegate-summary"]').textContent()).toMatch(/active · read, send, delete\s*$/);
    expect(await mail.page.inputValue('#data-delegate-email')).toBe('');
    await mail.page.screenshot({ path: `${ARTIFACTS}delegates.png` });

    await row.locator('[data-action="revoke-delegate"]').click();
    await expect.poll(() => part(mail.page, 'delegate-status').textContent()).toBe('Delegate revoked');
    await expect.poll(() => row.locator('[data-part="delegate-summary"]').textContent()).toMatch(/^\s*revoked · /);
    expect(await row.locator('[data-action="revoke-delegate"]').count()).toBe(0);

    await mail.page.click('[data-action="add-delegate"]');
    await expect.poll(() => part(mail.page, 'delegate-status').textContent()).toBe('Enter an email');
  });

  it('hands the export to the desktop shell, which saves the service\'s reply into Downloads itself', async () => {
    // The shell's bridge as the page sees it: the download runs in the shell, the page hears
    // its progress over a channel and gets the outcome.
    const shellBridge = () => {
      const shell = window as unknown as Record<string, unknown>;
      const calls: { key: string; args: Record<string, unknown> }[] = [];
      shell.__calls = calls;
      shell.ShellChannel = class {
        constructor(readonly onmessage: (message: unknown) => void) {}
      };
      // This device has been through the first-run wizard already.
      localStorage.setItem('velmora.desktopSetupDone.v1', '1');
      shell.ShellBridge = {
        invoke: async (key: string, args: Record<string, unknown>) => {
          calls.push({ key, args: { ...args, onEvent: undefined } });
          if (key !== 'plugin:transfer|download') return null;
          (args.onEvent as { onmessage(message: unknown): void }).onmessage({ received: 4096, total: 0 });
          return { outcome: 'saved', status: 200, path: '/home/dana/Downloads/mailbox (1).mbox', bytes: 4096 };
        },
      };
    };
    await asDesktopShell(mail.page, shellBridge, async () => {
      const desktop = mail.page;
      await openSection(desktop, mail.origin, 'data');
      await desktop.click('[data-action="export-mbox"]');
      await expect.poll(() => desktop.locator('[data-part="export-done"]').count()).toBe(1);
      const calls = (await desktop.evaluate(() => (window as unknown as { __calls: { key: string; args: Record<string, unknown> }[] }).__calls)) ?? [];
      const downloads = calls.filter((call) => call.key === 'plugin:transfer|download');
      expect(downloads).toHaveLength(1);
      // Only the service's path: the shell joins it to the origin it was built for.
      expect(String(downloads[0].args.path)).toMatch(/^\/api\/.*mbox/);
      expect(calls.some((call) => call.key === 'plugin:fs|write_text_file')).toBe(false);
    });
  });

  it('draws the section in both themes', async () => {
    await followSystemTheme(mail.page);
    await openSection(mail.page, mail.origin, 'data');
    await mail.page.locator('[data-delegate]').first().waitFor().catch(() => undefined);
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}data-top-${theme}.png`);
    await part(mail.page, 'delegates').scrollIntoViewIfNeeded();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}data-middle-${theme}.png`);
    await inBothThemes(mail.page, async (theme) => {
      // The service keeps its answer until the picture is taken, so the bar sweeps while it "processes".
      await mail.service.injectFault({ kind: 'hold', path: '/import-mbox' });
      await part(mail.page, 'mbox-file').setInputFiles(file('one.eml', `From: a@example.com\nSubject: Theme ${theme}\n\nHi\n`, 'message/rfc822'));
      await mail.page.locator('[data-part="transfer-progress"][data-sweeping="true"]').waitFor();
      await part(mail.page, 'import-emails').scrollIntoViewIfNeeded();
      await mail.page.screenshot({ path: `${ARTIFACTS}data-import-progress-${theme}.png` });
      await expect.poll(() => mail.service.releaseAnswers()).toBeGreaterThan(0);
      await expect.poll(() => part(mail.page, 'import-result').textContent()).toBe('Imported 1 of 1. 0 failed.');
    });
    await mail.page.locator('[data-section="offline"]').scrollIntoViewIfNeeded();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}data-bottom-${theme}.png`);
    expect(mail.errors).toEqual([]);
  });
});
