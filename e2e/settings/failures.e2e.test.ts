// Settings screens against the development mail service when the service says no: each refusal
// is shown with the service's reason, and after a reload the screen shows exactly what the
// service holds. Two signed-in devices editing different sections never overwrite each other.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, type BrowserSession } from '../harness/browser';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, mailServiceControl, resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, screenshotBothThemes, signIn, type FixtureServer } from '../harness/mail-page';
import { openSection } from './settings-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/settings-failures/', import.meta.url));
const [DEMO] = DEMO_ACCOUNTS;
const MAILBOX = '/api/mail/mailboxes/mbx0001';

const toast = (page: Page, title: string) => page.locator('.toast-card', { hasText: title });
const labelNames = (page: Page) => page.locator('[data-testid="label-name"]').allTextContents();
const serviceLabelNames = async (page: Page) =>
  (await mailboxApi<{ labels: { displayName: string; system?: boolean }[] }>(page, '/labels')).labels.filter((label) => !label.system).map((label) => label.displayName);
const forwardingState = (page: Page) => page.locator('[data-testid="forwarding"]').getAttribute('data-forwarding-state');

describe('settings when the service refuses', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];
  const control = () => mailServiceControl(e2eMailServiceOrigin());

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService();
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1200, height: 900 } }));
    await signIn(page, server.origin);
  });
  beforeEach(async () => {
    await control().clearFaults();
    await control().clearRequestLog();
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('shows a refused display name, sends it once, and the service keeps the old name', async () => {
    await openSection(page, server.origin, 'profile');
    const stored = (await mailboxApi<{ mailbox: { displayName: string } }>(page, '')).mailbox.displayName;
    expect(await page.inputValue('#settings-display-name')).toBe(stored);

    // A slow service: Save is off while the name is on its way, so a second press sends nothing.
    await control().injectFault({ kind: 'delay', delayMs: 800, method: 'PUT', path: MAILBOX });
    await page.fill('#settings-display-name', 'D'.repeat(130));
    const save = page.locator('[data-testid="settings-save"]');
    await save.click();
    expect(await save.isDisabled()).toBe(true);
    await save.click({ force: true });
    await toast(page, 'Display name not saved').waitFor();
    expect(await toast(page, 'Display name not saved').textContent()).toContain('Display name is too long');
    expect(await toast(page, 'Settings saved').count()).toBe(0);
    expect(await page.locator('[data-testid="unsaved-note"]').count()).toBe(1);
    const puts = (await control().requestLog()).filter((entry) => entry.method === 'PUT' && entry.path === MAILBOX);
    expect(puts).toHaveLength(1);
    await page.screenshot({ path: `${ARTIFACTS}profile-name-refused.png` });

    await page.reload();
    await page.locator('[data-section-view="profile"]').waitFor();
    expect(await page.inputValue('#settings-display-name')).toBe(stored);
    expect((await mailboxApi<{ mailbox: { displayName: string } }>(page, '')).mailbox.displayName).toBe(stored);
  });

  it('lists no refused label, puts back a label the service keeps, and matches the service after a reload', async () => {
    await openSection(page, server.origin, 'labels');
    const before = await serviceLabelNames(page);
    await expect.poll(() => labelNames(page)).toEqual(before);

    // The service refuses a second label of the same name.
    await page.click('[data-testid="new-label"]');
    await page.fill('#new-label-name', 'Work');
    await page.click('[data-testid="new-label-create"]');
    await toast(page, "Couldn't create the label").waitFor();
    expect(await toast(page, "Couldn't create the label").textContent()).toContain('A label with this name already exists');
    expect(await labelNames(page)).toEqual(before);
    await page.click('[data-testid="new-label-cancel"]');

    await control().injectFault({ kind: 'refuse', status: 403, method: 'DELETE', path: '/labels/', message: 'You may not manage labels in this mailbox' });
    await page.locator('[data-label-row="travel"] [data-testid="label-remove"]').click();
    await toast(page, "Couldn't remove the label").waitFor();
    expect(await toast(page, "Couldn't remove the label").textContent()).toContain('You may not manage labels in this mailbox');
    await expect.poll(() => labelNames(page)).toEqual(before);
    await page.screenshot({ path: `${ARTIFACTS}labels-refused.png` });

    await page.reload();
    await page.locator('[data-section-view="labels"]').waitFor();
    await expect.poll(() => labelNames(page)).toEqual(before);
    expect(await serviceLabelNames(page)).toEqual(before);
  });

  it('keeps a pending forwarding request on screen when the service refuses to cancel it', async () => {
    await openSection(page, server.origin, 'forwarding');
    await expect.poll(() => forwardingState(page)).toBe('idle');
    await page.fill('#forwarding-address', 'dana@elsewhere.example');
    await page.click('[data-testid="forwarding-send"]');
    await expect.poll(() => forwardingState(page)).toBe('pending-verification');

    await control().injectFault({ kind: 'refuse', status: 503, method: 'DELETE', path: '/forwarding', message: 'Forwarding changes are paused for maintenance' });
    await page.click('[data-testid="forwarding-cancel"]');
    await expect.poll(() => page.locator('[data-testid="forwarding-error"]').textContent()).toBe('Forwarding changes are paused for maintenance');
    expect(await forwardingState(page)).toBe('pending-verification');
    const held = await mailboxApi<{ pending: { address: string }[] }>(page, '/forwarding');
    expect(held.pending.map((entry) => entry.address)).toEqual(['dana@elsewhere.example']);
    await page.screenshot({ path: `${ARTIFACTS}forwarding-cancel-refused.png` });

    await page.reload();
    await page.locator('[data-section-view="forwarding"]').waitFor();
    await expect.poll(() => forwardingState(page)).toBe('pending-verification');

    // Once the service lets go, cancelling returns to off, and a reload agrees.
    await page.click('[data-testid="forwarding-cancel"]');
    await expect.poll(() => forwardingState(page)).toBe('idle');
    await page.reload();
    await page.locator('[data-section-view="forwarding"]').waitFor();
    await expect.poll(() => forwardingState(page)).toBe('idle');
  });

  it('opens a mailbox without a Sieve script as an empty editor, told by the service\'s 404', async () => {
    await mailboxApi(page, '/sieve', { method: 'PUT', body: { content: '' } });
    await openSection(page, server.origin, 'advanced');
    await expect.poll(async () => (await control().requestLog()).find((entry) => entry.method === 'GET' && entry.path.endsWith('/sieve'))?.status).toBe(404);
    expect(await page.inputValue('[data-testid="sieve-editor"]')).toBe('');
    await page.waitForTimeout(300);
    expect(await toast(page, 'Failed to load Sieve script').count()).toBe(0);
  });

  it('warns before a remote account is added without encryption, as the sign-in page does', async () => {
    await openSection(page, server.origin, 'forwarding');
    await page.click('[data-testid="remote-add"]');
    const warning = page.locator('[data-testid="remote-insecure-warning"]');
    expect(await warning.count()).toBe(0);
    await page.click('#remote-security');
    await page.click('[role="option"]:has-text("None")');
    await warning.waitFor();
    expect(await warning.textContent()).toContain('Without encryption your password and your mail travel over the network unprotected');
    await warning.scrollIntoViewIfNeeded();
    await screenshotBothThemes(page, `${ARTIFACTS}remote-insecure-warning`);
    expect(errors).toEqual([]);
  });
});

describe('two signed-in devices editing different sections', () => {
  let server: FixtureServer;
  let laptop: BrowserSession;
  let phone: BrowserSession;
  let onLaptop: Page;
  let onPhone: Page;

  beforeAll(async () => {
    await resetMailService();
    ({ server, browser: laptop, page: onLaptop } = await openMailPage({ viewport: { width: 1200, height: 900 } }));
    phone = await launchBrowser({ viewport: { width: 1200, height: 900 } });
    onPhone = await phone.context.newPage();
    await signIn(onLaptop, server.origin);
    await signIn(onPhone, server.origin, { account: DEMO });
  });
  afterAll(async () => {
    await phone?.close();
    await closeMailPage({ browser: laptop, server });
  });

  const storedSettings = async (page: Page) => (await mailboxApi<{ settings: Record<string, unknown> }>(page, '/settings')).settings;
  const saveSection = async (page: Page) => {
    await page.click('[data-testid="settings-save"]');
    await toast(page, 'Settings saved').first().waitFor();
  };

  it('keeps a signature made on one device when the other saves its look, and the other way round', async () => {
    // Both devices have read the whole record before either saves.
    await openSection(onLaptop, server.origin, 'signatures');
    await openSection(onPhone, server.origin, 'lookfeel');
    const signaturesBefore = ((await storedSettings(onLaptop)).signatures as unknown[]).length;

    await onLaptop.click('[data-testid="new-signature"]');
    await onLaptop.fill('#signature-name', 'Laptop');
    await saveSection(onLaptop);
    await expect.poll(async () => ((await storedSettings(onLaptop)).signatures as unknown[]).length).toBe(signaturesBefore + 1);

    // The phone still holds the record without the new signature.
    await onPhone.click('label[for="look-density-compact"]');
    await saveSection(onPhone);
    const afterPhone = await storedSettings(onPhone);
    expect(afterPhone.density).toBe('compact');
    expect((afterPhone.signatures as { name: string }[]).map((entry) => entry.name)).toContain('Laptop');

    // And back: the laptop, which never saw the phone's density, saves the composing section.
    await openSection(onLaptop, server.origin, 'composing');
    await onLaptop.click('label[for="composing-undo-30"]');
    await saveSection(onLaptop);
    const both = await storedSettings(onLaptop);
    expect(both).toMatchObject({ density: 'compact', undoSendSeconds: 30 });
    expect((both.signatures as { name: string }[]).map((entry) => entry.name)).toContain('Laptop');

    // Each device, reloaded, shows the other's change.
    await openSection(onPhone, server.origin, 'signatures');
    await onPhone.locator('[data-signature]', { hasText: 'Laptop' }).waitFor();
    await openSection(onLaptop, server.origin, 'lookfeel');
    expect(await onLaptop.locator('#look-density-compact').isChecked()).toBe(true);
  });
});
