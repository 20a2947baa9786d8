// The message view in a real engine against the development mail service: attachment cards
// with their sizes, invitation replies and calendar additions as the service records them,
// the read receipt, the reading pane's stored ratio, and screenshots in light and dark.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { useOwnServicePage } from '../harness/own-service-page';
import { artifactsFolder } from '../harness/artifacts';
import { serveReaderViewFixture } from './fixture-server';
import type { ReaderViewFixture } from './fixture/main';
import { apiSignIn, storeSignedIn, type SignedInAccount } from '../harness/sign-in';

const SHOTS = artifactsFolder('reader-view');

let page: Page;
let session: SignedInAccount;

const site = useOwnServicePage(serveReaderViewFixture, { viewport: { width: 1280, height: 900 } });

type Fixture = { readerView: ReaderViewFixture };

async function openPage(dark = false) {
  await page.goto(`${site.origin}/`);
  await storeSignedIn(page, session);
  await page.reload();
  await page.evaluate(([id, email, isDark]) => (window as unknown as Fixture).readerView.start(id, email, isDark), [session.mailboxId, session.email, dark] as const);
}

const openAttachments = (withReceipt = false) =>
  page.evaluate((receipt) => (window as unknown as Fixture).readerView.openAttachments(receipt), withReceipt);

/** Opens every collapsed message of the conversation. */
async function expandAll(ids: { id: string }[]) {
  for (const { id } of ids) {
    const article = page.locator(`[data-message-id="${id}"]`);
    if ((await article.getAttribute('data-collapsed')) !== null) await article.click();
  }
}

/** Requests the service saw for one path ending, after the log was cleared. */
async function calls(pathEnd: string, method = 'POST') {
  return (await site.service.requestLog()).filter((entry) => entry.method === method && entry.path.endsWith(pathEnd));
}

beforeAll(async () => {
  session = await apiSignIn(DEMO_ACCOUNTS[0], site.service.origin);
  ({ page } = await site.newPage());
});

beforeEach(async () => {
  await site.service.reset();
  await openPage();
});

function sizeText(size: number): string {
  if (size < 1024) return `${size} B`;
  if (size < 1_048_576) return `${(Math.round(size / 102.4) / 10).toFixed(1)} KB`;
  return `${(Math.round(size / 104_857.6) / 10).toFixed(1)} MB`;
}

describe('attachments', () => {
  it('lists each file with its size and a thumbnail for the image', async () => {
    const thread = await openAttachments();
    expect(thread.map((m) => m.files[0].type)).toEqual(expect.arrayContaining(['image/png', 'application/pdf', 'text/calendar']));
    // Collapsed messages show no cards: open them all.
    await expandAll(thread);
    const cards = page.locator('[data-attachment-card]');
    await expect.poll(() => cards.count()).toBe(3);
    const shown = await cards.evaluateAll((els) =>
      els.map((el) => [el.querySelector('[data-attachment-name]')!.textContent, el.querySelector('[data-attachment-size]')!.textContent]),
    );
    const expected = thread.flatMap((m) => m.files.map((f) => [f.name, sizeText(f.size)]));
    expect(shown).toEqual(expected);
    await expect.poll(() => page.locator('[data-attachment-card] img[src^="blob:"]').count()).toBe(1);
  });

  it('never runs an HTML file named ".pdf" in the page: the preview hands it over as a PDF', async () => {
    // The service answers the PDF's download with a page that would mark the app if it ran here.
    const hostile = '<html><body><script>try { parent.pwned = true; } catch (e) {} window.pwnedHere = true;</script>x</body></html>';
    await page.route('**/attachments/*/download*', async (route) => {
      const reply = await route.fetch();
      if (!(reply.headers()['content-type'] ?? '').includes('pdf')) return route.fulfill({ response: reply });
      return route.fulfill({ status: 200, contentType: 'text/html', body: hostile });
    });
    try {
      const thread = await openAttachments();
      await expandAll(thread);
      await page.locator('[data-attachment-card]', { hasText: '.pdf' }).locator('button').first().click();
      const frame = page.locator('[data-pdf-frame]');
      await frame.waitFor();
      await page.waitForTimeout(500);
      expect(await page.evaluate(() => (window as unknown as { pwned?: boolean }).pwned)).toBeUndefined();
      const frameScript = await frame.evaluate((el) => {
        try {
          return Boolean(((el as HTMLIFrameElement).contentWindow as unknown as { pwnedHere?: boolean }).pwnedHere);
        } catch {
          return false;
        }
      });
      expect(frameScript).toBe(false);
      // Keys typed while the viewer inside the frame has the focus never reach the page.
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.keyboard.press('Escape');
      await frame.waitFor({ state: 'detached' });
    } finally {
      await page.unroute('**/attachments/*/download*');
    }
  });
});

describe('inline images', () => {
  it('shows the newsletter logo from its cid: part without listing it, and remote images only after "Load images"', async () => {
    await page.evaluate(() => (window as unknown as Fixture).readerView.openSubject('Northwind monthly: spring edition'));
    const sources = () =>
      page.evaluate(() =>
        [...(document.querySelector('.mail-html-body')?.shadowRoot?.querySelectorAll('img') ?? [])].map((img) => img.getAttribute('src') ?? ''),
      );
    await expect.poll(async () => (await sources())[0] ?? '').toMatch(/^blob:/);
    expect(await page.locator('[data-attachment-card]').count()).toBe(0);
    expect(await page.locator('[data-images-banner]').count()).toBe(1);
    const logoLoaded = await page.evaluate(() => {
      const img = document.querySelector('.mail-html-body')!.shadowRoot!.querySelector('img')!;
      return img.complete && img.naturalWidth > 0;
    });
    expect(logoLoaded).toBe(true);
    expect((await sources()).some((src) => src.startsWith('https://'))).toBe(false);

    await page.locator('[data-load-images]').click();
    await expect.poll(async () => (await sources()).some((src) => src === 'https://images.northwind.example/banner.png')).toBe(true);
    expect(await page.locator('[data-images-banner]').count()).toBe(0);
  });
});

describe('invitations against the service', () => {
  async function inviteReady() {
    await expandAll(await openAttachments());
    await page.locator('[data-invite]').waitFor();
    await site.service.clearRequestLog();
  }

  it('refuses an RSVP when the invitation names no organizer', async () => {
    // The same invitation file without its ORGANIZER line.
    await page.route('**/attachments/*/download*', async (route) => {
      const reply = await route.fetch();
      const text = await reply.text();
      if (!text.includes('BEGIN:VCALENDAR')) return route.fulfill({ response: reply });
      return route.fulfill({ response: reply, body: text.replace(/^ORGANIZER[^\r\n]*\r?\n/m, '') });
    });
    try {
      await inviteReady();
      await page.locator('[data-rsvp="ACCEPTED"]').click();
      await expect.poll(() => page.getByText('This invite has no organizer to reply to.').count()).toBe(1);
      expect(await calls('/calendar-rsvp')).toHaveLength(0);
    } finally {
      await page.unroute('**/attachments/*/download*');
    }
  });

  it('accepts, then adds the event to the default calendar once, silently', async () => {
    await inviteReady();
    await page.locator('[data-rsvp="ACCEPTED"]').click();
    await expect.poll(() => page.locator('[data-invite-status]').textContent()).toMatch(/^Accepted · reply sent to /);
    await page.locator('[data-rsvp="TENTATIVE"]').click();
    await expect.poll(async () => (await page.locator('[data-invite-status]').textContent()) ?? '').toMatch(/^Tentative/);
    const creates = (await site.service.requestLog()).filter((e) => e.method === 'POST' && /\/calendars\/[^/]+\/events$/.test(e.path));
    expect(creates).toHaveLength(1);
    expect(creates[0].path).toContain('-cal-personal');
    expect(await page.getByText('Added to calendar').count()).toBe(0);
  });

  it('declines without adding the event', async () => {
    await inviteReady();
    await page.locator('[data-rsvp="DECLINED"]').click();
    await expect.poll(() => page.locator('[data-invite-status]').textContent()).toMatch(/^Declined · reply sent to /);
    const log = await site.service.requestLog();
    expect(log.filter((e) => e.method === 'POST' && /rsvp/i.test(e.path))).toHaveLength(1);
    expect(log.filter((e) => e.method === 'POST' && /\/events$/.test(e.path))).toHaveLength(0);
  });
});

describe('read receipt', () => {
  it('sends the receipt to the service and drops the banner', async () => {
    await openAttachments(true);
    await site.service.clearRequestLog();
    await page.locator('[data-send-receipt]').click();
    await page.locator('[data-receipt-banner]').waitFor({ state: 'detached' });
    const sent = (await site.service.requestLog()).filter((e) => e.method === 'POST' && /mdn/i.test(e.path));
    expect(sent).toHaveLength(1);
    await expect.poll(() => page.getByText('Read receipt sent').count()).toBe(1);
  });
});

describe('reading pane', () => {
  it('keeps the dragged ratio across a reload and clamps it at 80 %', async () => {
    await openAttachments();
    const pane = await page.locator('[data-reading-pane]').boundingBox();
    const divider = await page.locator('[data-pane-divider]').boundingBox();
    await page.mouse.move(divider!.x + 3, divider!.y + 100);
    await page.mouse.down();
    await page.mouse.move(pane!.x + pane!.width * 0.3, divider!.y + 100, { steps: 4 });
    await page.mouse.up();
    expect(await page.evaluate(() => localStorage.getItem('velmora.readingPane.ratio.right'))).toBe('30');

    await page.mouse.move(pane!.x + pane!.width * 0.3, divider!.y + 100);
    await page.mouse.down();
    await page.mouse.move(pane!.x + pane!.width * 0.95, divider!.y + 100, { steps: 4 });
    await page.mouse.up();
    expect(await page.evaluate(() => localStorage.getItem('velmora.readingPane.ratio.right'))).toBe('80');

    await page.evaluate(() => localStorage.setItem('velmora.readingPane.ratio.right', '30'));
    await openPage();
    await openAttachments();
    const list = await page.locator('[data-pane-list]').boundingBox();
    expect(Math.round((list!.width / pane!.width) * 100)).toBe(30);
  });
});

describe('screenshots', () => {
  it.each([false, true])('a conversation with attachments and an invitation, dark %s', async (dark) => {
    await page.setViewportSize({ width: 1280, height: 1500 });
    await openPage(dark);
    await expandAll(await openAttachments());
    await page.locator('[data-invite]').waitFor();
    await expect.poll(() => page.locator('[data-attachment-card] img[src^="blob:"]').count()).toBe(1);
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(dark);
    await page.screenshot({ path: join(SHOTS, `conversation-${dark ? 'dark' : 'light'}.png`) });
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});
