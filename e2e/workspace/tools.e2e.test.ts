// The calendar and contacts tools on the real mail page in chromium against the development
// mail service: events and contacts created, changed and deleted through the screens, with the
// service's own lists as the judge, and screenshots of every view in light and dark.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, signIn, storeTheme, type FixtureServer } from '../harness/mail-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/workspace/', import.meta.url));

interface ServiceEvent { id: string; calendarId: string; title: string; start: string; duration: string; location: string; isAllDay: boolean; participants: { email: string }[] }
interface ServiceContact { _id: string; firstName: string; lastName: string; email: string; company: string; phone: string }

/** Every event of every calendar of the mailbox within a wide range around now. */
async function serviceEvents(page: Page): Promise<ServiceEvent[]> {
  const { calendars } = await mailboxApi<{ calendars: { id: string }[] }>(page, '/calendars');
  const range = 'rangeStart=2020-01-01T00:00:00Z&rangeEnd=2035-01-01T00:00:00Z';
  const lists = await Promise.all(calendars.map((c) => mailboxApi<{ events: ServiceEvent[] }>(page, `/calendars/${c.id}/events?${range}`)));
  return lists.flatMap((list) => list.events);
}

async function serviceContacts(page: Page): Promise<ServiceContact[]> {
  return (await mailboxApi<{ contacts: ServiceContact[] }>(page, '/contacts')).contacts;
}

/** The browser's local date, `offset` days from today, as "yyyy-mm-dd". */
async function localDay(page: Page, offset = 0): Promise<string> {
  return page.evaluate((n) => {
    const d = new Date();
    d.setDate(d.getDate() + n);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  }, offset);
}

async function toast(page: Page, title: string): Promise<void> {
  await page.locator('.toast-card', { hasText: title }).first().waitFor();
}

async function confirmDialog(page: Page): Promise<void> {
  await page.locator('.confirmation-confirm').waitFor();
  await page.click('.confirmation-confirm');
}

describe('calendar and contacts tools against the development mail service', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  async function openTool(tool: 'calendar' | 'contacts', theme: 'light' | 'dark' = 'light'): Promise<void> {
    await storeTheme(page, theme);
    await page.goto(`${server.origin}/webmail?tool=${tool}`);
    await page.locator(`[data-testid="${tool}-view"]`).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(theme === 'dark');
  }

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService({ size: 40 });
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1280, height: 860 }, timezoneId: 'Europe/Berlin', locale: 'en-US' }));
    await signIn(page, server.origin, { untilRows: true });
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('creates, edits and deletes an event; the service lists each change', async () => {
    await openTool('calendar');
    await page.locator('.calendar-create').waitFor();
    const today = await localDay(page);

    await page.click('.calendar-create');
    await page.locator('.calendar-editor').waitFor();
    expect(await page.locator('.calendar-editor h2').innerText()).toBe('New event');
    await page.fill('#calendar-event-title', 'Quarterly planning');
    await page.fill('#calendar-event-start', `${today}T10:00`);
    await page.fill('#calendar-event-end', `${today}T11:30`);
    await page.fill('#calendar-event-location', 'Room 4');
    await page.fill('#calendar-event-guests', 'mira@northwind.example; jonas.berg@fabrikam.example nobody');
    await page.locator('#calendar-event-send-invites').waitFor({ state: 'attached' });
    await page.click('.calendar-editor-save');
    await toast(page, 'Event created');
    await toast(page, '2 invites sent');
    await page.locator('.calendar-editor').waitFor({ state: 'detached' });

    const created = (await serviceEvents(page)).find((event) => event.title === 'Quarterly planning');
    expect(created).toMatchObject({
      start: `${today}T10:00:00`, duration: 'PT1H30M', location: 'Room 4', isAllDay: false,
      participants: [{ email: 'mira@northwind.example' }, { email: 'jonas.berg@fabrikam.example' }],
    });
    const chip = page.locator(`.calendar-cell[data-date="${today}"] .calendar-chip[data-event-id="${created!.id}"]`);
    await expect.poll(() => chip.innerText()).toBe('10:00 AM Quarterly planning');

    await chip.click();
    expect(await page.locator('.calendar-editor h2').innerText()).toBe('Edit event');
    expect(await page.inputValue('#calendar-event-guests')).toBe('mira@northwind.example, jonas.berg@fabrikam.example');
    await page.fill('#calendar-event-title', 'Quarterly planning (moved)');
    await page.fill('#calendar-event-end', `${today}T12:00`);
    await page.click('.calendar-editor-save');
    await toast(page, 'Event updated');
    await expect.poll(async () => (await serviceEvents(page)).find((event) => event.id === created!.id)).toMatchObject({
      title: 'Quarterly planning (moved)', start: `${today}T10:00:00`, duration: 'PT2H',
    });
    await expect.poll(() => chip.innerText()).toBe('10:00 AM Quarterly planning (moved)');

    await chip.click();
    await page.click('.calendar-editor-delete');
    expect(await page.locator('.confirmation-title').innerText()).toBe('Delete event?');
    await confirmDialog(page);
    await toast(page, 'Event deleted');
    expect((await serviceEvents(page)).some((event) => event.id === created!.id)).toBe(false);
    await expect.poll(() => chip.count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('refuses an event without a title and keeps the editor open', async () => {
    await openTool('calendar');
    await page.click('.calendar-create');
    await page.click('.calendar-editor-save');
    expect(await page.locator('.calendar-editor-error').innerText()).toBe('Title is required');
    await page.click('.calendar-editor-close');
    await page.locator('.calendar-editor').waitFor({ state: 'detached' });
  });

  describe('views with events', () => {
    let today = '';
    beforeAll(async () => {
      today = await localDay(page);
      const tomorrow = await localDay(page, 1);
      const { calendars } = await mailboxApi<{ calendars: { id: string; name: string }[] }>(page, '/calendars');
      const [personal, work] = [calendars.find((c) => c.name === 'Personal')!.id, calendars.find((c) => c.name === 'Work')!.id];
      const seed = [
        [work, { title: 'Standup', start: `${today}T09:30`, durationMinutes: 45, location: 'Room 2' }],
        [work, { title: 'Design review', start: `${today}T11:00`, durationMinutes: 90 }],
        [personal, { title: 'Lunch with Mira', start: `${today}T11:30`, durationMinutes: 60, location: 'Café Lotte' }],
        [work, { title: 'Release night', start: `${tomorrow}T22:00`, durationMinutes: 180 }],
        [personal, { title: 'Conference', start: `${today}T00:00:00`, durationMinutes: 3 * 1440, isAllDay: true }],
        [personal, { title: 'Gym', start: `${today}T18:00`, durationMinutes: 60 }],
      ] as const;
      for (const [calendarId, body] of seed) {
        await mailboxApi(page, `/calendars/${calendarId}/events`, { method: 'POST', body: { isAllDay: false, timeZone: 'Europe/Berlin', ...body } });
      }
    });

    it('places the events in the month, week and day views', async () => {
      await openTool('calendar');
      const todayCell = page.locator(`.calendar-cell[data-date="${today}"]`);
      // Conference, Standup, Design review; Lunch and Gym fold into "+2 more".
      await expect.poll(() => todayCell.locator('.calendar-chip').allInnerTexts()).toEqual(['Conference', '9:30 AM Standup', '11:00 AM Design review']);
      expect(await todayCell.locator('.calendar-more').innerText()).toBe('+2 more');
      // The three-day conference shows on each of its days.
      for (const offset of [1, 2]) {
        const day = await localDay(page, offset);
        await page.locator(`.calendar-cell[data-date="${day}"] .calendar-chip`, { hasText: 'Conference' }).waitFor();
      }

      // The anchor stays on the 1st when the view changes; "Today" brings this week.
      await page.click('.calendar-view-switch[data-view="week"]');
      await page.click('.calendar-today');
      const column = page.locator(`.calendar-day-column[data-date="${today}"]`);
      const standup = column.locator('.calendar-event-box', { hasText: 'Standup' });
      await standup.waitFor();
      expect(await standup.evaluate((el) => [el.style.top, el.style.height])).toEqual(['456px', '34px']);
      // Design review and lunch overlap: side by side.
      const widths = await column.locator('.calendar-event-box', { hasText: /Design review|Lunch with Mira/ }).evaluateAll((els) => els.map((el) => (el as HTMLElement).style.width));
      expect(widths).toEqual(['calc(50% - 4px)', 'calc(50% - 4px)']);
      await column.locator('.calendar-now-line').waitFor();

      await page.click('.calendar-view-switch[data-view="day"]');
      await page.click('.calendar-today');
      expect(await page.locator('.calendar-time-grid').getAttribute('data-columns')).toBe('1');
      await page.locator('.calendar-all-day .calendar-chip', { hasText: 'Conference' }).waitFor();
      await page.click('.calendar-next');
      // The release runs past midnight into the day after tomorrow.
      await page.click('.calendar-next');
      const after = page.locator('.calendar-day-column .calendar-event-box', { hasText: 'Release night' });
      await after.waitFor();
      expect(await after.evaluate((el) => [el.style.top, el.style.height])).toEqual(['0px', '46px']);
      expect(errors).toEqual([]);
    });

    it.each(['light', 'dark'] as const)('screenshots the month, week and day views, %s', async (theme) => {
      await openTool('calendar', theme);
      await page.locator(`.calendar-cell[data-date="${today}"] .calendar-chip`).first().waitFor();
      await page.screenshot({ path: `${ARTIFACTS}calendar-month-${theme}.png` });
      await page.click('.calendar-view-switch[data-view="week"]');
      await page.click('.calendar-today');
      await page.locator('.calendar-event-box', { hasText: 'Standup' }).waitFor();
      await page.locator('.calendar-scroller').evaluate((el) => (el.scrollTop = 8 * 48));
      await page.screenshot({ path: `${ARTIFACTS}calendar-week-${theme}.png` });
      await page.click('.calendar-view-switch[data-view="day"]');
      await page.click('.calendar-today');
      await page.locator('.calendar-event-box', { hasText: 'Standup' }).waitFor();
      await page.locator('.calendar-scroller').evaluate((el) => (el.scrollTop = 8 * 48));
      await page.screenshot({ path: `${ARTIFACTS}calendar-day-${theme}.png` });
      await page.locator('.calendar-event-box', { hasText: 'Lunch with Mira' }).click();
      await page.locator('.calendar-editor').waitFor();
      await page.screenshot({ path: `${ARTIFACTS}calendar-editor-${theme}.png` });
      await page.click('.calendar-editor-close');
    });
  });

  it('filters, creates, edits and deletes a contact; the service lists each change', async () => {
    await openTool('contacts');
    const rows = page.locator('.contact-row');
    const seeded = await serviceContacts(page);
    await expect.poll(() => rows.count()).toBe(seeded.length);

    await page.fill('#contacts-search', 'CONTOSO');
    await expect.poll(() => rows.locator('.contact-name').allInnerTexts()).toEqual(['Priya Natarajan']);
    await page.fill('#contacts-search', 'zzz');
    await page.locator('.contacts-empty', { hasText: 'No contacts' }).waitFor();
    await page.fill('#contacts-search', '');

    const submit = page.locator('.contacts-submit');
    await page.fill('#contact-lastName', 'Okafor');
    await page.fill('#contact-email', 'ada.okafor@localhost');
    expect(await submit.isDisabled()).toBe(true);
    await page.fill('#contact-firstName', ' Ada ');
    await page.fill('#contact-email', 'ada.okafor@example.org ');
    await page.fill('#contact-company', 'Kora Labs');
    await submit.click();
    await toast(page, 'Contact added');
    const added = (await serviceContacts(page)).find((contact) => contact.email === 'ada.okafor@example.org');
    expect(added).toMatchObject({ firstName: 'Ada', lastName: 'Okafor', company: 'Kora Labs' });
    const row = page.locator(`.contact-row[data-contact-id="${added!._id}"]`);
    expect(await row.locator('.contact-detail').innerText()).toBe('ada.okafor@example.org · Kora Labs');
    expect(await page.inputValue('#contact-firstName')).toBe('');

    await row.locator('.contact-edit').click();
    expect(await page.inputValue('#contact-firstName')).toBe('Ada');
    await page.fill('#contact-company', 'Kora Labs GmbH');
    await page.fill('#contact-phone', '+49 30 1234');
    await page.click('.contacts-submit');
    await toast(page, 'Contact updated');
    await expect.poll(async () => (await serviceContacts(page)).find((contact) => contact._id === added!._id)).toMatchObject({
      company: 'Kora Labs GmbH', phone: '+49 30 1234',
    });
    await expect.poll(() => row.locator('.contact-detail').innerText()).toBe('ada.okafor@example.org · Kora Labs GmbH');

    await row.locator('.contact-edit').click();
    await row.locator('.contact-delete').click();
    expect(await page.locator('.confirmation-message').innerText()).toBe("Remove Ada Okafor from your contacts? This can't be undone.");
    await confirmDialog(page);
    await toast(page, 'Contact deleted');
    expect((await serviceContacts(page)).some((contact) => contact._id === added!._id)).toBe(false);
    await expect.poll(() => row.count()).toBe(0);
    // The contact open in the form went with it.
    expect(await page.inputValue('#contact-firstName')).toBe('');
    expect(errors).toEqual([]);
  });

  it.each(['light', 'dark'] as const)('screenshots the contacts list, %s', async (theme) => {
    await openTool('contacts', theme);
    await page.locator('.contact-row').first().waitFor();
    await page.locator('.contact-row .contact-edit').nth(1).click();
    await page.screenshot({ path: `${ARTIFACTS}contacts-${theme}.png` });
  });
});
