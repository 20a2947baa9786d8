// The calendar and contacts tools on the real mail page in chromium against the development
// mail service: events and contacts created, changed and deleted through the screens, with the
// service's own lists as the judge, and screenshots of every view in light and dark.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, storeTheme, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';
import { followSystemTheme, settledInBothThemes } from '../harness/themes';

const ARTIFACTS = artifactsFolder('workspace');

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
  /** Opens the tool in light, the theme stored or (for pictures in both themes) left to the system. */
  async function openTool(tool: 'calendar' | 'contacts', theme: 'light' | 'system' = 'light'): Promise<void> {
    if (theme === 'system') await followSystemTheme(mail.page);
    else await storeTheme(mail.page, theme);
    await mail.page.goto(`${mail.origin}/webmail?tool=${tool}`);
    await mail.page.locator(`[data-testid="${tool}-view"]`).waitFor();
    expect(await mail.page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false);
  }

  const mail = useMailPage({ size: 40, browser: { viewport: { width: 1280, height: 860 }, timezoneId: 'Europe/Berlin', locale: 'en-US' }, signIn: { untilRows: true } });

  it('creates, edits and deletes an event; the service lists each change', async () => {
    await openTool('calendar');
    await mail.page.locator('.calendar-create').waitFor();
    const today = await localDay(mail.page);

    await mail.page.click('.calendar-create');
    await mail.page.locator('.calendar-editor').waitFor();
    expect(await mail.page.locator('.calendar-editor h2').innerText()).toBe('New event');
    await mail.page.fill('#calendar-event-title', 'Quarterly planning');
    await mail.page.fill('#calendar-event-start', `${today}T10:00`);
    await mail.page.fill('#calendar-event-end', `${today}T11:30`);
    await mail.page.fill('#calendar-event-location', 'Room 4');
    await mail.page.fill('#calendar-event-guests', 'mira@northwind.example; jonas.berg@fabrikam.example nobody');
    await mail.page.locator('#calendar-event-send-invites').waitFor({ state: 'attached' });
    await mail.page.click('.calendar-editor-save');
    await toast(mail.page, 'Event created');
    await toast(mail.page, '2 invites sent');
    await mail.page.locator('.calendar-editor').waitFor({ state: 'detached' });

    const created = (await serviceEvents(mail.page)).find((event) => event.title === 'Quarterly planning');
    expect(created).toMatchObject({
      start: `${today}T10:00:00`, duration: 'PT1H30M', location: 'Room 4', isAllDay: false,
      participants: [{ email: 'mira@northwind.example' }, { email: 'jonas.berg@fabrikam.example' }],
    });
    const chip = mail.page.locator(`.calendar-cell[data-date="${today}"] .calendar-chip[data-event-id="${created!.id}"]`);
    await expect.poll(() => chip.innerText()).toBe('10:00 AM Quarterly planning');

    await chip.click();
    expect(await mail.page.locator('.calendar-editor h2').innerText()).toBe('Edit event');
    expect(await mail.page.inputValue('#calendar-event-guests')).toBe('mira@northwind.example, jonas.berg@fabrikam.example');
    await mail.page.fill('#calendar-event-title', 'Quarterly planning (moved)');
    await mail.page.fill('#calendar-event-end', `${today}T12:00`);
    await mail.page.click('.calendar-editor-save');
    await toast(mail.page, 'Event updated');
    await expect.poll(async () => (await serviceEvents(mail.page)).find((event) => event.id === created!.id)).toMatchObject({
      title: 'Quarterly planning (moved)', start: `${today}T10:00:00`, duration: 'PT2H',
    });
    await expect.poll(() => chip.innerText()).toBe('10:00 AM Quarterly planning (moved)');

    await chip.click();
    await mail.page.click('.calendar-editor-delete');
    expect(await mail.page.locator('.confirmation-title').innerText()).toBe('Delete event?');
    await confirmDialog(mail.page);
    await toast(mail.page, 'Event deleted');
    expect((await serviceEvents(mail.page)).some((event) => event.id === created!.id)).toBe(false);
    await expect.poll(() => chip.count()).toBe(0);
    expect(mail.errors).toEqual([]);
  });

  it('refuses an event without a title and keeps the editor open', async () => {
    await openTool('calendar');
    await mail.page.click('.calendar-create');
    await mail.page.click('.calendar-editor-save');
    expect(await mail.page.locator('.calendar-editor-error').innerText()).toBe('Title is required');
    await mail.page.click('.calendar-editor-close');
    await mail.page.locator('.calendar-editor').waitFor({ state: 'detached' });
  });

  it('gives the event editor the focus, keeps it inside while tabbing, and closes it on Escape', async () => {
    await openTool('calendar');
    await mail.page.click('.calendar-create');
    await mail.page.locator('.calendar-editor').waitFor();
    const focusInEditor = () => mail.page.evaluate(() => Boolean(document.activeElement?.closest('.calendar-editor')));
    await expect.poll(() => mail.page.evaluate(() => document.activeElement?.id)).toBe('calendar-event-title');
    // Round the whole form and back: the focus never reaches the calendar behind it.
    const fields = await mail.page.locator('.calendar-editor :is(input, select, textarea, button):not([disabled])').count();
    for (let step = 0; step <= fields; step += 1) {
      await mail.page.keyboard.press('Tab');
      expect(await focusInEditor(), `after ${step + 1} Tabs`).toBe(true);
    }
    for (let step = 0; step < 2; step += 1) {
      await mail.page.keyboard.press('Shift+Tab');
      expect(await focusInEditor(), `after ${step + 1} Shift+Tabs`).toBe(true);
    }
    await mail.page.keyboard.press('Escape');
    await mail.page.locator('.calendar-editor').waitFor({ state: 'detached' });
    // The focus is back where the user was: on "Create".
    expect(await mail.page.evaluate(() => document.activeElement?.classList.contains('calendar-create'))).toBe(true);
  });

  describe('views with events', () => {
    let today = '';
    beforeAll(async () => {
      today = await localDay(mail.page);
      const tomorrow = await localDay(mail.page, 1);
      const { calendars } = await mailboxApi<{ calendars: { id: string; name: string }[] }>(mail.page, '/calendars');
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
        await mailboxApi(mail.page, `/calendars/${calendarId}/events`, { method: 'POST', body: { isAllDay: false, timeZone: 'Europe/Berlin', ...body } });
      }
    });

    it('places the events in the month, week and day views', async () => {
      await openTool('calendar');
      const todayCell = mail.page.locator(`.calendar-cell[data-date="${today}"]`);
      // Conference, Standup, Design review; Lunch and Gym fold into "+2 more".
      await expect.poll(() => todayCell.locator('.calendar-chip').allInnerTexts()).toEqual(['Conference', '9:30 AM Standup', '11:00 AM Design review']);
      expect(await todayCell.locator('.calendar-more').innerText()).toBe('+2 more');
      // The three-day conference shows on each of its days.
      for (const offset of [1, 2]) {
        const day = await localDay(mail.page, offset);
        await mail.page.locator(`.calendar-cell[data-date="${day}"] .calendar-chip`, { hasText: 'Conference' }).waitFor();
      }

      // The anchor stays on the 1st when the view changes; "Today" brings this week.
      await mail.page.click('.calendar-view-switch[data-view="week"]');
      await mail.page.click('.calendar-today');
      const column = mail.page.locator(`.calendar-day-column[data-date="${today}"]`);
      const standup = column.locator('.calendar-event-box', { hasText: 'Standup' });
      await standup.waitFor();
      expect(await standup.evaluate((el) => [el.style.top, el.style.height])).toEqual(['456px', '34px']);
      // Design review and lunch overlap: side by side.
      const widths = await column.locator('.calendar-event-box', { hasText: /Design review|Lunch with Mira/ }).evaluateAll((els) => els.map((el) => (el as HTMLElement).style.width));
      expect(widths).toEqual(['calc(50% - 4px)', 'calc(50% - 4px)']);
      await column.locator('.calendar-now-line').waitFor();

      await mail.page.click('.calendar-view-switch[data-view="day"]');
      await mail.page.click('.calendar-today');
      expect(await mail.page.locator('.calendar-time-grid').getAttribute('data-columns')).toBe('1');
      await mail.page.locator('.calendar-all-day .calendar-chip', { hasText: 'Conference' }).waitFor();
      await mail.page.click('.calendar-next');
      // The release runs past midnight into the day after tomorrow.
      await mail.page.click('.calendar-next');
      const after = mail.page.locator('.calendar-day-column .calendar-event-box', { hasText: 'Release night' });
      await after.waitFor();
      expect(await after.evaluate((el) => [el.style.top, el.style.height])).toEqual(['0px', '46px']);
      expect(mail.errors).toEqual([]);
    });

    it('screenshots the month, week and day views in both themes', async () => {
      await openTool('calendar', 'system');
      await mail.page.locator(`.calendar-cell[data-date="${today}"] .calendar-chip`).first().waitFor();
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}calendar-month-${theme}.png`);
      await mail.page.click('.calendar-view-switch[data-view="week"]');
      await mail.page.click('.calendar-today');
      await mail.page.locator('.calendar-event-box', { hasText: 'Standup' }).waitFor();
      await mail.page.locator('.calendar-scroller').evaluate((el) => (el.scrollTop = 8 * 48));
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}calendar-week-${theme}.png`);
      await mail.page.click('.calendar-view-switch[data-view="day"]');
      await mail.page.click('.calendar-today');
      await mail.page.locator('.calendar-event-box', { hasText: 'Standup' }).waitFor();
      await mail.page.locator('.calendar-scroller').evaluate((el) => (el.scrollTop = 8 * 48));
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}calendar-day-${theme}.png`);
      await mail.page.locator('.calendar-event-box', { hasText: 'Lunch with Mira' }).click();
      await mail.page.locator('.calendar-editor').waitFor();
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}calendar-editor-${theme}.png`);
      await mail.page.click('.calendar-editor-close');
    });
  });

  it('filters, creates, edits and deletes a contact; the service lists each change', async () => {
    await openTool('contacts');
    const rows = mail.page.locator('.contact-row');
    const seeded = await serviceContacts(mail.page);
    await expect.poll(() => rows.count()).toBe(seeded.length);

    await mail.page.fill('#contacts-search', 'CONTOSO');
    await expect.poll(() => rows.locator('.contact-name').allInnerTexts()).toEqual(['Priya Natarajan']);
    await mail.page.fill('#contacts-search', 'zzz');
    await mail.page.locator('.contacts-empty', { hasText: 'No contacts' }).waitFor();
    await mail.page.fill('#contacts-search', '');

    const submit = mail.page.locator('.contacts-submit');
    await mail.page.fill('#contact-lastName', 'Okafor');
    await mail.page.fill('#contact-email', 'ada.okafor@localhost');
    expect(await submit.isDisabled()).toBe(true);
    await mail.page.fill('#contact-firstName', ' Ada ');
    await mail.page.fill('#contact-email', 'ada.okafor@example.org ');
    await mail.page.fill('#contact-company', 'Kora Labs');
    await submit.click();
    await toast(mail.page, 'Contact added');
    const added = (await serviceContacts(mail.page)).find((contact) => contact.email === 'ada.okafor@example.org');
    expect(added).toMatchObject({ firstName: 'Ada', lastName: 'Okafor', company: 'Kora Labs' });
    const row = mail.page.locator(`.contact-row[data-contact-id="${added!._id}"]`);
    expect(await row.locator('.contact-detail').innerText()).toBe('ada.okafor@example.org · Kora Labs');
    expect(await mail.page.inputValue('#contact-firstName')).toBe('');

    await row.locator('.contact-edit').click();
    expect(await mail.page.inputValue('#contact-firstName')).toBe('Ada');
    await mail.page.fill('#contact-company', 'Kora Labs GmbH');
    await mail.page.fill('#contact-phone', '+49 30 1234');
    await mail.page.click('.contacts-submit');
    await toast(mail.page, 'Contact updated');
    await expect.poll(async () => (await serviceContacts(mail.page)).find((contact) => contact._id === added!._id)).toMatchObject({
      company: 'Kora Labs GmbH', phone: '+49 30 1234',
    });
    await expect.poll(() => row.locator('.contact-detail').innerText()).toBe('ada.okafor@example.org · Kora Labs GmbH');

    await row.locator('.contact-edit').click();
    await row.locator('.contact-delete').click();
    expect(await mail.page.locator('.confirmation-message').innerText()).toBe("Remove Ada Okafor from your contacts? This can't be undone.");
    await confirmDialog(mail.page);
    await toast(mail.page, 'Contact deleted');
    expect((await serviceContacts(mail.page)).some((contact) => contact._id === added!._id)).toBe(false);
    await expect.poll(() => row.count()).toBe(0);
    // The contact open in the form went with it.
    expect(await mail.page.inputValue('#contact-firstName')).toBe('');
    expect(mail.errors).toEqual([]);
  });

  it('screenshots the contacts list in both themes', async () => {
    await openTool('contacts', 'system');
    await mail.page.locator('.contact-row').first().waitFor();
    await mail.page.locator('.contact-row .contact-edit').nth(1).click();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}contacts-${theme}.png`);
  });
});
