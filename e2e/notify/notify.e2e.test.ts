// New-mail notifications, the quota banner, the first-run wizard and the confidential-message
// page through the real client in chromium against the development mail service.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { openBrowser } from '../harness/run-browser';
import { DEMO_ACCOUNTS, resetMailService, e2eMailService } from '../harness/mail-service';
import { apiSignIn, mailboxApi, openSignedIn } from '../harness/mail-page';
import { serveWorkspaceFixture, type FixtureServer } from '../workspace/fixture-server';
import { artifactsFolder } from '../harness/artifacts';
import { endStateScreenshot } from '../harness/settled';

const ARTIFACTS = artifactsFolder('notify');
const [DEMO] = DEMO_ACCOUNTS;

// The page's visibility follows a flag the test sets, and every notification shown is recorded.
const PAGE_HOOKS = `
  Object.defineProperty(Document.prototype, 'visibilityState', {
    configurable: true,
    get() { return window.__velmoraHidden ? 'hidden' : 'visible'; },
  });
  if (window.Notification) {
    const Original = window.Notification;
    window.__notifications = [];
    class Recording extends Original {
      constructor(title, options) {
        super(title, options);
        window.__notifications.push({ title, body: options && options.body, tag: options && options.tag });
      }
    }
    Object.defineProperty(Recording, 'permission', { get: () => Original.permission });
    window.Notification = Recording;
  }
`;

/** The inbox of a returning user, signed in as the sign-in form keeps it, once its first row shows. */
function openInbox(page: Page, origin: string): Promise<void> {
  return openSignedIn(page, origin, { untilRows: true });
}

describe('notifications, quota banner, first-run wizard and confidential page', () => {
  let server: FixtureServer;
  let browser: BrowserSession | undefined;
  const control = e2eMailService;

  beforeAll(async () => {
    await resetMailService();
    server = await serveWorkspaceFixture();
  });
  afterEach(async () => {
    await browser?.close();
    browser = undefined;
  });
  afterAll(async () => {
    await server?.close();
    await resetMailService();
  });

  it('a message added on the service while the window is hidden produces one notification', async () => {
    browser = await openBrowser({ viewport: { width: 1200, height: 800 } });
    await browser.context.grantPermissions(['notifications'], { origin: server.origin });
    await browser.context.addInitScript(PAGE_HOOKS);
    const page = await browser.context.newPage();
    await page.clock.install();
    // Chosen before the page loads, as on another device: the page reads it at its start.
    await mailboxApi(await apiSignIn(DEMO), '/settings', { method: 'PUT', body: { desktopNotifications: 'new' } });
    await openInbox(page, server.origin);
    await page.evaluate(() => ((window as unknown as { __velmoraHidden: boolean }).__velmoraHidden = true));

    // The first check only learns what is in the inbox.
    await page.clock.fastForward(60_000);
    await page.waitForTimeout(1_000);
    expect(await page.evaluate(() => (window as unknown as { __notifications: unknown[] }).__notifications)).toEqual([]);

    const added = await control().addMessage({ mailbox: DEMO.email, from: 'zoe@example.com', fromName: 'Zoe Quinn', subject: 'Fresh news', text: 'Hello there' });
    await page.clock.fastForward(60_000);
    await expect.poll(() => page.evaluate(() => (window as unknown as { __notifications: unknown[] }).__notifications), { timeout: 10_000 }).toEqual([
      { title: 'Zoe Quinn', body: 'Fresh news\nHello there', tag: `velmora-mail-${String(added?.filename ?? added?._id ?? '')}` },
    ]);
    // Nothing new since: the next check stays quiet.
    await page.clock.fastForward(60_000);
    await page.waitForTimeout(1_000);
    expect(await page.evaluate(() => (window as unknown as { __notifications: unknown[] }).__notifications.length)).toBe(1);
  });

  it.each([
    ['light', 'warning', 86.4],
    ['dark', 'full', 100],
  ])('shows the quota banner (%s, %s)', async (theme, level, percent) => {
    browser = await openBrowser({ viewport: { width: 1200, height: 800 }, colorScheme: theme === 'dark' ? 'dark' : 'light' });
    const page = await browser.context.newPage();
    await page.route('**/api/mail/mailboxes/*/quota', (route) =>
      route.fulfill({
        contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': '*' },
        body: JSON.stringify({ success: true, data: { usedBytes: 1, limitBytes: 1, usedPercent: percent, planName: 'Basic' } }),
      }),
    );
    await openInbox(page, server.origin);
    const banner = page.locator('.quota-warning-banner');
    await banner.waitFor();
    expect(await banner.getAttribute('data-level')).toBe(level);
    await page.screenshot({ path: `${ARTIFACTS}quota-banner-${theme}.png` });
    await banner.locator('[data-manage-storage]').click();
    await banner.waitFor({ state: 'detached' });
  });

  const WIZARD_STEPS = ['appearance', 'split', 'list', 'notify'];

  /** A first run in the native layout: the inbox with the wizard open on its first step. */
  async function openWizard(): Promise<{ page: Page; wizard: Locator }> {
    browser = await openBrowser({ viewport: { width: 1200, height: 800 } });
    await browser.context.addInitScript(() => {
      if (!localStorage.getItem('velmora.desktopLayout')) localStorage.setItem('velmora.desktopLayout', 'native');
    });
    const page = await browser.context.newPage();
    await openInbox(page, server.origin);
    const wizard = page.locator('.desktop-setup-wizard');
    await wizard.waitFor();
    return { page, wizard };
  }

  /**
   * A step of the wizard as it comes to rest. Its only motion is the step dots' short transition,
   * run to its end for the picture: waiting frame by frame for it to finish costs a second or
   * more a picture, each frame drawing the blurred backdrop in software.
   */
  async function shootWizard(page: Page, name: string): Promise<void> {
    await page.evaluate(() => document.fonts.ready);
    await endStateScreenshot(page, { path: `${ARTIFACTS}${name}.png` });
  }

  // A tour per theme: a page load and four pictures of a blurred backdrop each, well inside the
  // limit on a loaded machine.
  it('the wizard shows on first run, through its steps with Next, in light', async () => {
    const { page, wizard } = await openWizard();
    for (const step of WIZARD_STEPS) {
      await expect.poll(() => wizard.getAttribute('data-step')).toBe(step);
      await shootWizard(page, `wizard-${step}-light`);
      if (step !== 'notify') await wizard.locator('[data-next]').click();
    }
  }, 120_000);

  it('the wizard in dark, through its steps by their dots, and on first run only', async () => {
    const { page, wizard } = await openWizard();
    await wizard.locator('[data-theme-option="dark"]').click();
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    for (const step of WIZARD_STEPS) {
      await wizard.locator(`[data-dot="${step}"]`).click();
      await expect.poll(() => wizard.getAttribute('data-step')).toBe(step);
      await shootWizard(page, `wizard-${step}-dark`);
    }
    await wizard.locator('[data-notify-option="off"]').check();
    await wizard.locator('[data-next]').click();
    await wizard.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => localStorage.getItem('velmora.desktopSetupDone.v1'))).toBe('1');

    await page.reload();
    await page.locator('.message-row[data-row-id]').first().waitFor();
    await page.waitForTimeout(1_000);
    expect(await wizard.count()).toBe(0);
  }, 120_000);

  it.each([['light'], ['dark']])('opens confidential messages with and without a passcode (%s)', async (theme) => {
    browser = await openBrowser({ viewport: { width: 1000, height: 800 }, colorScheme: theme === 'dark' ? 'dark' : 'light' });
    const page = await browser.context.newPage();
    // Sent over the API: the recipient's page is all the test opens, in a context no one signed in to.
    const demo = await apiSignIn(DEMO);
    const open = await mailboxApi<{ token: string }>(demo, '/confidential', {
      method: 'POST',
      body: { to: 'alex@velmora.test', subject: 'Open plans', text: 'First line\nSecond line', expiresInDays: 7 },
    });
    const locked = await mailboxApi<{ token: string }>(demo, '/confidential', {
      method: 'POST',
      body: { to: 'alex@velmora.test', subject: 'Locked plans', html: '<p>The <b>secret</b> plan.</p><script>window.parent.__ran = 1</script>', expiresInDays: 7, passcode: '4711' },
    });
    await page.goto(`${server.origin}/confidential/${String(open.token)}`);
    await page.locator('[data-state="message"]').waitFor();
    expect(await page.locator('[data-subject]').textContent()).toBe('Open plans');
    expect(await page.locator('[data-body-text]').textContent()).toBe('First line\nSecond line');
    await page.screenshot({ path: `${ARTIFACTS}confidential-plain-${theme}.png` });

    await page.goto(`${server.origin}/confidential/${String(locked.token)}`);
    await page.locator('[data-state="passcode"]').waitFor();
    expect(await page.locator('[data-passcode-error]').count()).toBe(0);
    expect(await page.locator('button[type="submit"]').isDisabled()).toBe(true);
    await page.fill('#confidential-passcode-input', '0000');
    await page.click('button[type="submit"]');
    await expect.poll(() => page.locator('[data-passcode-error]').textContent()).toBe('Invalid passcode');
    await page.screenshot({ path: `${ARTIFACTS}confidential-passcode-${theme}.png` });
    await page.fill('#confidential-passcode-input', '4711');
    await page.click('button[type="submit"]');
    await page.locator('[data-state="message"]').waitFor();
    const frame = page.frameLocator('iframe');
    await frame.locator('b').waitFor();
    expect(await frame.locator('body').textContent()).toContain('The secret plan.');
    expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
    await page.screenshot({ path: `${ARTIFACTS}confidential-html-${theme}.png` });

    await page.goto(`${server.origin}/confidential/`);
    await expect.poll(() => page.locator('[data-state="error"]').textContent()).toBe('Missing token');
  });
});
