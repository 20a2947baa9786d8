// The direct transfers inside chromium against the development mail service: a streamed mbox
// export saved as a real download, and an mbox import over XHR with upload progress.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { downloadedBytes } from '../harness/browser';
import { useBrowserSuite } from '../harness/browser-suite';
import { signIn, startApiService, type MailService, type SignedIn } from './api-session';
import { serveProbePage } from './probe-page';

let service: MailService;
let page: Page;
let demo: SignedIn;

const probe = useBrowserSuite({ serve: serveProbePage });

beforeAll(async () => {
  service = await startApiService();
  demo = await signIn(service);
  ({ page } = await probe.newPage());
  await page.goto(probe.origin);
  await page.evaluate((token) => localStorage.setItem('auth_token', token), demo.token);
});
afterAll(() => service?.close());

type Progress = [number, number, number][];

function exportInBrowser(folder: string): Promise<Progress> {
  return page.evaluate(async ({ origin, mailboxId, folder }) => {
    const { MailApiService } = (window as unknown as { VelmoraApiProbe: { MailApiService: new (base: string) => { downloadMboxExport(m: string, f: string, p: (...a: number[]) => void): Promise<void> } } }).VelmoraApiProbe;
    const calls: number[][] = [];
    await new MailApiService(origin).downloadMboxExport(mailboxId, folder, (...args) => calls.push(args));
    return calls as [number, number, number][];
  }, { origin: service.origin, mailboxId: demo.mailboxId, folder });
}

describe('mbox export in chromium', () => {
  it.each([
    ['with its length', 64 * 1024 * 1024],
    ['streamed without a length', 0],
  ])('saves the folder as a download %s', async (_label, limit) => {
    service.options.mboxLengthLimitBytes = limit;
    const [download, progress] = await Promise.all([page.waitForEvent('download'), exportInBrowser('INBOX')]);
    const [fraction, received, total] = progress.at(-1)!;
    expect([fraction, total]).toEqual([1, received]);
    if (limit === 0) expect(progress.slice(0, -1).every(([f, , t]) => f === 0 && t === 0)).toBe(true);
    else expect(progress.slice(0, -1).every(([f, , t]) => f > 0 && f <= 1 && t === received)).toBe(true);
    expect(download.suggestedFilename()).toBe('INBOX.mbox');
    const saved = await downloadedBytes(download);
    expect(saved.length).toBe(received);
    expect(saved.subarray(0, 5).toString()).toBe('From ');
  });
});

describe('mbox import in chromium', () => {
  it('reports upload progress up to the whole file, then the service\'s count', async () => {
    const result = await page.evaluate(async ({ origin, mailboxId }) => {
      const { MailApiService } = (window as unknown as { VelmoraApiProbe: { MailApiService: new (base: string) => { uploadMboxImport(m: string, f: File, folder: string, p: (...a: number[]) => void): Promise<unknown> } } }).VelmoraApiProbe;
      const entry = (n: number) => `From probe@example.test Mon Jan  4 10:00:00 2027\r\nFrom: probe@example.test\r\nSubject: Probe ${n}\r\nMessage-ID: <probe-${n}@example.test>\r\n\r\n${'x'.repeat(20_000)}\r\n\r\n`;
      const file = new File(Array.from({ length: 40 }, (_, n) => entry(n)), 'probe.mbox', { type: 'application/mbox' });
      const calls: number[][] = [];
      const reply = await new MailApiService(origin).uploadMboxImport(mailboxId, file, 'INBOX', (...args) => calls.push(args));
      return { reply, calls, size: file.size };
    }, { origin: service.origin, mailboxId: demo.mailboxId });

    expect(result.reply).toMatchObject({ imported: 40, total: 40, failed: 0, skipped: 0 });
    expect(result.calls.at(-1)).toEqual([1, result.size, result.size]);
    expect(result.calls.every(([f]) => f >= 0 && f <= 1)).toBe(true);
    const importRequest = service.log.list().find((entry) => entry.path.endsWith('/import-mbox'))!;
    expect(importRequest.status).toBe(200);
  });
});
