// New mail on the real mail page against the development mail service: a reader who has
// scrolled down the inbox or paged on keeps their place when the poll brings new mail, and is
// told that it arrived; one click takes them back to the top, where it is.
import { describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('new-mail-place');

const [DEMO] = DEMO_ACCOUNTS;

describe('new mail while the reader is away from the top', () => {
  const mail = useMailPage({ size: 600, browser: { viewport: { width: 1200, height: 860 } }, signIn: { untilRows: true } });
  const rows = () => mail.page.locator('.message-row[data-row-id]');

  /** Delivers a message and lets the page poll, as its 30 s timer would. */
  async function newMail(subject: string): Promise<void> {
    await mail.service.addMessage({ mailbox: DEMO.email, from: 'news@example.org', fromName: 'News', subject, text: 'Hello' });
    await mail.page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
  }

  /** The ids of the rows whose top lies inside the scroll area. */
  const rowsInView = () =>
    mail.page.evaluate(() => {
      const area = document.querySelector('.list-scroller')!.getBoundingClientRect();
      return Array.from(document.querySelectorAll('.message-row[data-row-id]'))
        .filter((row) => {
          const box = row.getBoundingClientRect();
          return box.top >= area.top && box.bottom <= area.bottom;
        })
        .map((row) => row.getAttribute('data-row-id'));
    });

  it('keeps the rows in view of a reader scrolled down the page', async () => {
    await rows().nth(20).waitFor();
    await mail.page.locator('.list-scroller').evaluate((element) => (element.scrollTop = 600));
    await expect.poll(async () => (await rowsInView()).length).toBeGreaterThan(3);
    const before = await rowsInView();
    await newMail(`Arrived while scrolled ${Date.now()}`);
    await mail.page.locator('.list-new-mail').waitFor({ timeout: 20_000 });
    await mail.page.screenshot({ path: `${ARTIFACTS}new-mail-kept-place.png` });
    await expect.poll(rowsInView, { timeout: 5_000 }).toEqual(before);
    expect(await mail.page.locator('.list-scroller').evaluate((element) => element.scrollTop)).toBeGreaterThan(600);
  });

  it('keeps the page of a reader who paged on, and takes them back to the new mail on request', async () => {
    await mail.page.locator('.list-new-mail').click();
    await expect.poll(() => mail.page.locator('.list-scroller').evaluate((element) => element.scrollTop)).toBe(0);
    await mail.page.click('.list-next');
    await expect.poll(async () => (await mail.page.textContent('.list-count'))?.trim()).toMatch(/^51\D/);
    const subject = `Arrived on page 2 ${Date.now()}`;
    await newMail(subject);
    await mail.page.locator('.list-new-mail').waitFor({ timeout: 20_000 });
    expect((await mail.page.textContent('.list-count'))?.trim()).toMatch(/^51\D/);
    await mail.page.locator('.list-new-mail').click();
    await expect.poll(async () => (await mail.page.textContent('.list-count'))?.trim()).toMatch(/^1\D/);
    await rows().filter({ hasText: subject }).waitFor();
    expect(mail.errors).toEqual([]);
  });
});
