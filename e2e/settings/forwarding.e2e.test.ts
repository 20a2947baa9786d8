// The forwarding section through the real mail page in chromium against the development mail
// service: forwarding verified with the code the service sent and switched off again, a remote
// account added, polled, edited without its password and deleted, and an away reply saved. The
// service's own records are the judge; pictures of the section in both themes.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { followSystemTheme, settledInBothThemes } from '../harness/themes';
import { openSection, showSection } from './settings-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('settings-forwarding');
const SECRET = 'pop-secret-2026';

const forwardingState = (page: Page) => page.locator('[data-testid="forwarding"]').getAttribute('data-forwarding-state');

describe('the forwarding section against the development mail service', () => {
    // A user far from UTC: the away reply's days must be the user's own calendar days.
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 }, timezoneId: 'Pacific/Auckland' }, signIn: { firstLoad: false } });

  // The section from the menu when the settings screen is up (else from the address bar);
  // `anew` loads a fresh page, which reads the section's records from the service again.
  const open = async ({ anew = false } = {}) => {
    await (anew ? openSection : showSection)(mail.page, mail.origin, 'forwarding');
    await expect.poll(() => forwardingState(mail.page)).not.toBe('loading');
  };

  it('verifies forwarding with the mailed code, keeps a pending request across a reload, and turns it off', async () => {
    await open();
    expect(await forwardingState(mail.page)).toBe('idle');
    await mail.page.screenshot({ path: `${ARTIFACTS}forwarding-idle-light.png`, fullPage: true });
    await mail.page.fill('#forwarding-address', '  Dana@Elsewhere.Example ');
    await mail.page.click('label[for="forwarding-disposition-archive"]');
    await mail.page.click('[data-testid="forwarding-send"]');
    await expect.poll(() => forwardingState(mail.page)).toBe('pending-verification');
    expect(await mail.page.textContent('[data-testid="forwarding-pending-address"]')).toBe('dana@elsewhere.example');

    // The service keeps the request: a new page shows it again with its disposition.
    await open({ anew: true });
    expect(await forwardingState(mail.page)).toBe('pending-verification');
    await mail.page.fill('#forwarding-code', '000000');
    await mail.page.click('[data-testid="forwarding-verify"]');
    await expect.poll(() => mail.page.locator('[data-testid="forwarding-error"]').textContent()).toBe('Invalid verification code');
    await mail.page.screenshot({ path: `${ARTIFACTS}forwarding-pending-light.png` });

    const [{ code }] = (await mail.service.forwardingCodes()).filter((entry) => entry.address === 'dana@elsewhere.example');
    await mail.page.fill('#forwarding-code', code);
    await mail.page.click('[data-testid="forwarding-verify"]');
    await expect.poll(() => forwardingState(mail.page)).toBe('active');
    expect(await mail.page.textContent('[data-testid="forwarding-address"]')).toBe('dana@elsewhere.example');
    expect(await mail.page.textContent('[data-testid="forwarding-disposition"]')).toMatch(/^Disposition: Archive · verified /);
    const stored = await mailboxApi<{ forwarding: { enabled: boolean; address: string; disposition: string } }>(mail.page, '/forwarding');
    expect(stored.forwarding).toMatchObject({ enabled: true, address: 'dana@elsewhere.example', disposition: 'archive' });
    await mail.page.screenshot({ path: `${ARTIFACTS}forwarding-active-light.png` });

    await mail.page.click('[data-testid="forwarding-disable"]');
    await expect.poll(() => forwardingState(mail.page)).toBe('idle');
    expect(await mail.page.inputValue('#forwarding-address')).toBe('');
    expect((await mailboxApi<{ forwarding: { enabled: boolean } }>(mail.page, '/forwarding')).forwarding.enabled).toBe(false);
  });

  it('adds a remote account, shows the failed poll, edits it without resending the password and deletes it', async () => {
    await open();
    await mail.service.clearRequestLog();
    await mail.page.click('[data-testid="remote-add"]');
    await mail.page.fill('#remote-name', 'Old provider');
    await mail.page.fill('#remote-email', 'me@old-provider.example');
    await mail.page.fill('#remote-host', 'pop.old-provider.example');
    await mail.page.fill('#remote-username', 'me');
    expect(await mail.page.getAttribute('#remote-password', 'type')).toBe('password');
    await mail.page.click('[data-testid="remote-save"]');
    expect(await mail.page.textContent('[data-testid="remote-form-error"]')).toBe('Password is required');
    await mail.page.fill('#remote-password', SECRET);
    await mail.page.click('[data-testid="remote-save"]');
    const card = mail.page.locator('[data-remote-account]');
    await card.waitFor();
    expect(await mail.page.locator('[data-testid="remote-form"]').count()).toBe(0);
    expect(await card.locator('[data-testid="remote-route"]').textContent()).toBe('me@old-provider.example via POP3 pop.old-provider.example:995');
    expect(await card.locator('[data-testid="remote-detail"]').textContent()).toBe('Never polled');

    await card.locator('[data-action="poll"]').click();
    await card.locator('[data-testid="remote-poll-status"]').waitFor();
    expect(await card.locator('[data-testid="remote-poll-status"]').textContent()).toBe('error');
    expect(await card.locator('[data-testid="remote-error"]').textContent()).toContain('Could not connect to pop.old-provider.example:995');
    expect(await card.locator('[data-testid="remote-detail"]').textContent()).toMatch(/^Last poll: /);
    await mail.page.screenshot({ path: `${ARTIFACTS}remote-account-light.png`, fullPage: true });

    await card.locator('[data-action="edit"]').click();
    expect(await mail.page.inputValue('#remote-password')).toBe('');
    await mail.page.fill('#remote-label', ' imported ');
    await mail.page.click('#remote-skip-inbox');
    await mail.page.click('[data-testid="remote-save"]');
    await expect.poll(() => card.locator('[data-testid="remote-detail"]').textContent()).toMatch(/ · Label: imported · Skips inbox$/);

    // What went over the wire: the password once, on creation, and never in a reply.
    const log = await mail.service.requestLog();
    const writes = log.filter((entry) => entry.path.includes('/remote-accounts') && ['POST', 'PUT'].includes(entry.method) && !entry.path.endsWith('/poll'));
    expect(writes.map((entry) => [entry.method, 'password' in ((entry.body as object) ?? {})])).toEqual([
      ['POST', true],
      ['PUT', false],
    ]);
    const listed = await mailboxApi<{ accounts: Record<string, unknown>[] }>(mail.page, '/remote-accounts');
    expect(listed.accounts[0]).not.toHaveProperty('password');
    expect(JSON.stringify(await mail.page.evaluate(() => ({ ...localStorage })))).not.toContain(SECRET);

    await card.locator('[data-action="delete"]').click();
    const question = mail.page.locator('.confirmation-panel');
    await question.waitFor();
    expect(await question.locator('.confirmation-message').textContent()).toBe(
      'Delete remote account "Old provider"? This will not touch the messages already imported.',
    );
    await question.locator('.confirmation-cancel').click();
    await question.waitFor({ state: 'detached' });
    expect(await card.count()).toBe(1);
    await card.locator('[data-action="delete"]').click();
    await mail.page.locator('.confirmation-panel .confirmation-confirm').click();
    await mail.page.locator('.toast-card', { hasText: 'Remote account deleted' }).waitFor();
    await mail.page.locator('[data-testid="remote-empty"]').waitFor();
    expect((await mailboxApi<{ accounts: unknown[] }>(mail.page, '/remote-accounts')).accounts).toEqual([]);
  });

  it('saves an away reply with its days and message, and keeps it when switched off', async () => {
    await open();
    await mail.page.click('#vacation-enabled');
    await mail.page.fill('#vacation-first-day', '2026-07-01');
    await mail.page.fill('#vacation-last-day', '2026-07-14');
    await mail.page.fill('#vacation-subject', 'Out of office');
    await mail.page.click('.vacation-editor .ql-editor');
    await mail.page.keyboard.type('I am away until the 15th & back on the 16th.');
    await mail.page.click('.vacation-editor .ql-bold');
    await mail.page.keyboard.type(' Urgent: call Alex.');
    await mail.page.screenshot({ path: `${ARTIFACTS}auto-reply-light.png`, fullPage: true });
    await mail.page.click('[data-testid="vacation-save"]');
    await mail.page.locator('[data-testid="vacation-saved"]').waitFor();

    type Vacation = { vacation: { isEnabled: boolean; fromDate: string; toDate: string; subject: string; htmlBody: string; textBody: string } };
    const saved = await mailboxApi<Vacation>(mail.page, '/vacation');
    expect(saved.vacation).toMatchObject({
      isEnabled: true,
      // Midnight of 1 July and the last second of 14 July in Auckland (twelve hours ahead).
      fromDate: '2026-06-30T12:00:00.000Z',
      toDate: '2026-07-14T11:59:59.000Z',
      subject: 'Out of office',
      textBody: 'I am away until the 15th & back on the 16th. Urgent: call Alex.',
    });
    expect(saved.vacation.htmlBody).toContain('<strong> Urgent: call Alex.</strong>');

    await open({ anew: true });
    await expect.poll(() => mail.page.inputValue('#vacation-subject')).toBe('Out of office');
    expect(await mail.page.inputValue('#vacation-first-day')).toBe('2026-07-01');
    expect(await mail.page.inputValue('#vacation-last-day')).toBe('2026-07-14');
    await mail.page.click('#vacation-enabled');
    expect(await mail.page.locator('#vacation-subject').count()).toBe(0);
    await mail.page.click('[data-testid="vacation-save"]');
    await mail.page.locator('[data-testid="vacation-saved"]').waitFor();
    const off = await mailboxApi<Vacation>(mail.page, '/vacation');
    expect(off.vacation).toMatchObject({ isEnabled: false, subject: 'Out of office', fromDate: '2026-06-30T12:00:00.000Z' });
  });

  it('draws the section in both themes', async () => {
    // With a request waiting for its code, so the pictures show the notice box.
    await open();
    await mail.page.fill('#forwarding-address', 'dana@elsewhere.example');
    await mail.page.click('[data-testid="forwarding-send"]');
    await expect.poll(() => forwardingState(mail.page)).toBe('pending-verification');
    await followSystemTheme(mail.page);
    await openSection(mail.page, mail.origin, 'forwarding');
    await expect.poll(() => forwardingState(mail.page)).toBe('pending-verification');
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}forwarding-${theme}.png`);
    await mail.page.locator('[data-testid="remote-add"]').click();
    await mail.page.click('#vacation-enabled');
    await mail.page.locator('.vacation-editor .ql-editor').waitFor();
    const scroller = mail.page.locator('[data-section-view="forwarding"]');
    await scroller.locator('[data-testid="remote-form"]').scrollIntoViewIfNeeded();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}forwarding-form-${theme}.png`);
    await scroller.locator('[data-testid="auto-reply"]').scrollIntoViewIfNeeded();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}forwarding-auto-reply-${theme}.png`);
    expect(mail.errors).toEqual([]);
  });
});
