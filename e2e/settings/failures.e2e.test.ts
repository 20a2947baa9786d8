// Settings screens against the development mail service when the service says no: each refusal
// is shown with the service's reason, and after a reload the screen shows exactly what the
// service holds. Two signed-in devices editing different sections never overwrite each other.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { openBrowser } from '../harness/run-browser';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { keepSignedIn, mailboxApi, screenshotBothThemes, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { openSection, showSection } from './settings-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('settings-failures');
const [DEMO] = DEMO_ACCOUNTS;
const MAILBOX = '/api/mail/mailboxes/mbx0001';

const toast = (page: Page, title: string) => page.locator('.toast-card', { hasText: title });
const labelNames = (page: Page) => page.locator('[data-testid="label-name"]').allTextContents();
const serviceLabelNames = async (page: Page) =>
  (await mailboxApi<{ labels: { displayName: string; system?: boolean }[] }>(page, '/labels')).labels.filter((label) => !label.system).map((label) => label.displayName);
const forwardingState = (page: Page) => page.locator('[data-testid="forwarding"]').getAttribute('data-forwarding-state');

describe('settings when the service refuses', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 } }, signIn: { firstLoad: false } });
  beforeEach(async () => {
    await mail.service.clearFaults();
    await mail.service.clearRequestLog();
  });

  it('shows a refused display name, sends it once, and the service keeps the old name', async () => {
    await openSection(mail.page, mail.origin, 'profile');
    const stored = (await mailboxApi<{ mailbox: { displayName: string } }>(mail.page, '')).mailbox.displayName;
    expect(await mail.page.inputValue('#settings-display-name')).toBe(stored);

    // A slow service: Save is off while the name is on its way, so a second press sends nothing.
    // The service keeps its answer until both presses are made, however long a busy machine
    // takes between them.
    await mail.service.injectFault({ kind: 'hold', method: 'PUT', path: MAILBOX });
    await mail.page.fill('#settings-display-name', 'D'.repeat(130));
    const save = mail.page.locator('[data-testid="settings-save"]');
    await save.click();
    expect(await save.isDisabled()).toBe(true);
    await save.click({ force: true });
    await expect.poll(() => mail.service.releaseAnswers()).toBeGreaterThan(0);
    await toast(mail.page, 'Display name not saved').waitFor();
    expect(await toast(mail.page, 'Display name not saved').textContent()).toContain('Display name is too long');
    expect(await toast(mail.page, 'Settings saved').count()).toBe(0);
    expect(await mail.page.locator('[data-testid="unsaved-note"]').count()).toBe(1);
    const puts = (await mail.service.requestLog()).filter((entry) => entry.method === 'PUT' && entry.path === MAILBOX);
    expect(puts).toHaveLength(1);
    await mail.page.screenshot({ path: `${ARTIFACTS}profile-name-refused.png` });

    await mail.page.reload();
    await mail.page.locator('[data-section-view="profile"]').waitFor();
    expect(await mail.page.inputValue('#settings-display-name')).toBe(stored);
    expect((await mailboxApi<{ mailbox: { displayName: string } }>(mail.page, '')).mailbox.displayName).toBe(stored);
  });

  it('lists no refused label, puts back a label the service keeps, and matches the service after a reload', async () => {
    await showSection(mail.page, mail.origin, 'labels');
    const before = await serviceLabelNames(mail.page);
    await expect.poll(() => labelNames(mail.page)).toEqual(before);

    // The service refuses a second label of the same name.
    await mail.page.click('[data-testid="new-label"]');
    await mail.page.fill('#new-label-name', 'Work');
    await mail.page.click('[data-testid="new-label-create"]');
    await toast(mail.page, "Couldn't create the label").waitFor();
    expect(await toast(mail.page, "Couldn't create the label").textContent()).toContain('A label with this name already exists');
    expect(await labelNames(mail.page)).toEqual(before);
    await mail.page.click('[data-testid="new-label-cancel"]');

    await mail.service.injectFault({ kind: 'refuse', status: 403, method: 'DELETE', path: '/labels/', message: 'You may not manage labels in this mailbox' });
    await mail.page.locator('[data-label-row="travel"] [data-testid="label-remove"]').click();
    await toast(mail.page, "Couldn't remove the label").waitFor();
    expect(await toast(mail.page, "Couldn't remove the label").textContent()).toContain('You may not manage labels in this mailbox');
    await expect.poll(() => labelNames(mail.page)).toEqual(before);
    await mail.page.screenshot({ path: `${ARTIFACTS}labels-refused.png` });

    await mail.page.reload();
    await mail.page.locator('[data-section-view="labels"]').waitFor();
    await expect.poll(() => labelNames(mail.page)).toEqual(before);
    expect(await serviceLabelNames(mail.page)).toEqual(before);
  });

  it('keeps a pending forwarding request on screen when the service refuses to cancel it', async () => {
    await showSection(mail.page, mail.origin, 'forwarding');
    await expect.poll(() => forwardingState(mail.page)).toBe('idle');
    await mail.page.fill('#forwarding-address', 'dana@elsewhere.example');
    await mail.page.click('[data-testid="forwarding-send"]');
    await expect.poll(() => forwardingState(mail.page)).toBe('pending-verification');

    await mail.service.injectFault({ kind: 'refuse', status: 503, method: 'DELETE', path: '/forwarding', message: 'Forwarding changes are paused for maintenance' });
    await mail.page.click('[data-testid="forwarding-cancel"]');
    await expect.poll(() => mail.page.locator('[data-testid="forwarding-error"]').textContent()).toBe('Forwarding changes are paused for maintenance');
    expect(await forwardingState(mail.page)).toBe('pending-verification');
    const held = await mailboxApi<{ pending: { address: string }[] }>(mail.page, '/forwarding');
    expect(held.pending.map((entry) => entry.address)).toEqual(['dana@elsewhere.example']);
    await mail.page.screenshot({ path: `${ARTIFACTS}forwarding-cancel-refused.png` });

    await mail.page.reload();
    await mail.page.locator('[data-section-view="forwarding"]').waitFor();
    await expect.poll(() => forwardingState(mail.page)).toBe('pending-verification');

    // Once the service lets go, cancelling returns to off, and a reload agrees.
    await mail.page.click('[data-testid="forwarding-cancel"]');
    await expect.poll(() => forwardingState(mail.page)).toBe('idle');
    await mail.page.reload();
    await mail.page.locator('[data-section-view="forwarding"]').waitFor();
    await expect.poll(() => forwardingState(mail.page)).toBe('idle');
  });

  it('opens a mailbox without a Sieve script as an empty editor, told by the service\'s 404', async () => {
    await mailboxApi(mail.page, '/sieve', { method: 'PUT', body: { content: '' } });
    await showSection(mail.page, mail.origin, 'advanced');
    await expect.poll(async () => (await mail.service.requestLog()).find((entry) => entry.method === 'GET' && entry.path.endsWith('/sieve'))?.status).toBe(404);
    expect(await mail.page.inputValue('[data-testid="sieve-editor"]')).toBe('');
    await mail.page.waitForTimeout(300);
    expect(await toast(mail.page, 'Failed to load Sieve script').count()).toBe(0);
  });

  it('warns before a remote account is added without encryption, as the sign-in page does', async () => {
    await showSection(mail.page, mail.origin, 'forwarding');
    await mail.page.click('[data-testid="remote-add"]');
    const warning = mail.page.locator('[data-testid="remote-insecure-warning"]');
    expect(await warning.count()).toBe(0);
    await mail.page.click('#remote-security');
    await mail.page.click('[role="option"]:has-text("None")');
    await warning.waitFor();
    expect(await warning.textContent()).toContain('Without encryption your password and your mail travel over the network unprotected');
    await warning.scrollIntoViewIfNeeded();
    await screenshotBothThemes(mail.page, `${ARTIFACTS}remote-insecure-warning`);
    expect(mail.errors).toEqual([]);
  });
});

describe('two signed-in devices editing different sections', () => {
  const laptop = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 } }, signIn: { firstLoad: false } });
  let phone: BrowserSession;
  let onPhone: Page;

  beforeAll(async () => {
    phone = await openBrowser({ viewport: { width: 1200, height: 900 } });
    onPhone = await phone.context.newPage();
    // Signed in earlier: the phone's first page is the section it edits.
    await keepSignedIn(onPhone, laptop.origin, { account: DEMO });
  });
  afterAll(() => phone?.close());

  const storedSettings = async (page: Page) => (await mailboxApi<{ settings: Record<string, unknown> }>(page, '/settings')).settings;
  const saveSection = async (page: Page) => {
    await page.click('[data-testid="settings-save"]');
    await toast(page, 'Settings saved').first().waitFor();
  };

  it('keeps a signature made on one device when the other saves its look, and the other way round', async () => {
    // Both devices have read the whole record before either saves.
    await openSection(laptop.page, laptop.origin, 'signatures');
    await openSection(onPhone, laptop.origin, 'lookfeel');
    const signaturesBefore = ((await storedSettings(laptop.page)).signatures as unknown[]).length;

    await laptop.page.click('[data-testid="new-signature"]');
    await laptop.page.fill('#signature-name', 'Laptop');
    await saveSection(laptop.page);
    await expect.poll(async () => ((await storedSettings(laptop.page)).signatures as unknown[]).length).toBe(signaturesBefore + 1);

    // The phone still holds the record without the new signature.
    await onPhone.click('label[for="look-density-compact"]');
    await saveSection(onPhone);
    const afterPhone = await storedSettings(onPhone);
    expect(afterPhone.density).toBe('compact');
    expect((afterPhone.signatures as { name: string }[]).map((entry) => entry.name)).toContain('Laptop');

    // And back: the laptop, which never saw the phone's density, saves the composing section
    // (moving there from the menu, without a reload that would read the record again).
    await showSection(laptop.page, laptop.origin, 'composing');
    await laptop.page.click('label[for="composing-undo-30"]');
    await saveSection(laptop.page);
    const both = await storedSettings(laptop.page);
    expect(both).toMatchObject({ density: 'compact', undoSendSeconds: 30 });
    expect((both.signatures as { name: string }[]).map((entry) => entry.name)).toContain('Laptop');

    // Each device, reloaded, shows the other's change.
    await openSection(onPhone, laptop.origin, 'signatures');
    await onPhone.locator('[data-signature]', { hasText: 'Laptop' }).waitFor();
    await openSection(laptop.page, laptop.origin, 'lookfeel');
    expect(await laptop.page.locator('#look-density-compact').isChecked()).toBe(true);
  });
});
