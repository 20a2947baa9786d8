// Changes made from the contacts and calendar screens, the reader's invitation answers, and the
// device's push registration.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi } from '../harness/mail-page';
import { stem } from '../workspace/message-rows';
import { busy, pressAgain, refuse, type AnswerRows, type ChangeSweepArea } from './change-row';

interface ServiceContact { _id: string; firstName?: string; lastName?: string; email?: string; company?: string }
interface ServiceEvent { id: string; calendarId: string; title: string }

const contactsOf = async (page: Page) => (await mailboxApi<{ contacts: ServiceContact[] }>(page, '/contacts')).contacts;

export async function eventsOf(page: Page): Promise<ServiceEvent[]> {
  const { calendars } = await mailboxApi<{ calendars: { id: string }[] }>(page, '/calendars');
  const range = 'rangeStart=2020-01-01T00:00:00Z&rangeEnd=2035-01-01T00:00:00Z';
  const lists = await Promise.all(calendars.map((c) => mailboxApi<{ events: ServiceEvent[] }>(page, `/calendars/${c.id}/events?${range}`)));
  return lists.flatMap((list) => list.events);
}

/** The tool anew, once its list (contacts, or calendars and their events) has come from the service. */
export async function openTool(page: Page, tool: 'contacts' | 'calendar'): Promise<void> {
  await page.goto(new URL(`/webmail?tool=${tool}`, page.url()).toString());
  // The view is busy from its start until its loads are answered.
  await page.locator(`[data-testid="${tool}-view"]:not([aria-busy])`).waitFor();
}

const contactRow = (page: Page, id: string) => page.locator(`.contact-row[data-contact-id="${id}"]`);

/** The contacts screen anew: the service's list, as the screen shows it. */
async function contactsMatchService(page: Page): Promise<void> {
  const stored = await contactsOf(page);
  await openTool(page, 'contacts');
  await expect.poll(() => page.locator('.contact-row').evaluateAll((els) => els.map((el) => el.getAttribute('data-contact-id')))).toEqual(stored.map((c) => c._id));
}

/** The first stored contact, opened in the form; answers it. */
async function editFirstContact(page: Page): Promise<ServiceContact> {
  const [first] = await contactsOf(page);
  await openTool(page, 'contacts');
  await contactRow(page, first._id).locator('.contact-edit').click();
  return first;
}

/** Today in the browser, as "yyyy-mm-dd". */
export const today = (page: Page) => page.evaluate(() => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
});

/** An event stored today through the service, opened in the calendar's editor; answers it. */
async function openStoredEvent(page: Page, title: string): Promise<ServiceEvent> {
  const day = await today(page);
  const { calendars } = await mailboxApi<{ calendars: { id: string; isDefault?: boolean }[] }>(page, '/calendars');
  const calendar = calendars.find((c) => c.isDefault) ?? calendars[0];
  const { event } = await mailboxApi<{ event: ServiceEvent }>(page, `/calendars/${calendar.id}/events`, {
    method: 'POST', body: { title, start: `${day}T10:00:00`, durationMinutes: 60, isAllDay: false, timeZone: 'UTC' },
  });
  await openTool(page, 'calendar');
  await page.locator(`.calendar-chip[data-event-id="${event.id}"]`).click();
  await page.locator('.calendar-editor').waitFor();
  return event;
}

/** After a reload the calendar shows exactly the events the service holds under these titles. */
async function calendarShows(page: Page, titles: string[]): Promise<void> {
  const stored = (await eventsOf(page)).filter((e) => titles.includes(e.title));
  await openTool(page, 'calendar');
  for (const title of titles) {
    const chips = page.locator('.calendar-chip', { hasText: title });
    await expect.poll(() => chips.count()).toBe(stored.filter((e) => e.title === title).length);
  }
}

/** The first inbox message that carries an invitation, opened in the reader of a page loaded anew. */
export async function openInvitation(page: Page): Promise<{ summary: string }> {
  // Among the newest, so the page's first list holds it.
  const { messages } = await mailboxApi<{ messages: { filename: string; subject: string; hasAttachments?: boolean }[] }>(page, '/messages?folder=INBOX&page=1&perPage=30');
  for (const record of messages.filter((m) => m.hasAttachments)) {
    const { message } = await mailboxApi<{ message: { attachments?: { contentType?: string }[] } }>(page, `/message?id=${encodeURIComponent(record.filename)}&folder=INBOX&peek=1`);
    if (!(message.attachments ?? []).some((a) => (a.contentType ?? '').startsWith('text/calendar'))) continue;
    await page.goto(new URL(`/webmail?msg=${encodeURIComponent(record.filename)}`, page.url()).toString());
    await page.locator('[data-email-view]').waitFor();
    // The invitation shows once its message is open in the conversation.
    // Reading it may rename its file: the part before the flags names it either way.
    const article = page.locator(`[data-message-id^="${stem(record.filename)}"]`);
    await article.waitFor();
    if ((await article.getAttribute('data-collapsed')) !== null) await article.click();
    await article.locator('[data-invite]').waitFor();
    return { summary: record.subject };
  }
  throw new Error('no invitation in the inbox');
}

const sentSubjects = async (page: Page) =>
  (await mailboxApi<{ messages: { subject: string }[] }>(page, '/messages?folder=Sent&page=1&perPage=200')).messages.map((m) => m.subject);

export const PEOPLE_CHANGES: ChangeSweepArea = {
  rows: {
    createContact: {
      trigger: async (page) => {
        await openTool(page, 'contacts');
        const before = (await contactsOf(page)).length;
        await page.fill('#contact-firstName', 'Refused');
        await page.fill('#contact-lastName', 'Person');
        await page.fill('#contact-email', 'refused.person@example.com');
        await page.click('.contacts-submit');
        return before;
      },
      fault: refuse('POST', '/contacts'),
      success: ['Contact added'],
      unchanged: async (page, _origin, before) => {
        // The form keeps what was typed, so the user can try again.
        expect(await page.inputValue('#contact-email')).toBe('refused.person@example.com');
        const stored = await contactsOf(page);
        expect(stored).toHaveLength(before as number);
        expect(stored.some((c) => c.email === 'refused.person@example.com')).toBe(false);
        await contactsMatchService(page);
      },
    },
    updateContact: {
      trigger: async (page) => {
        const contact = await editFirstContact(page);
        await page.fill('#contact-company', 'Refused Company Ltd');
        await page.click('.contacts-submit');
        return contact;
      },
      fault: refuse('PUT', '/contacts/'),
      success: ['Contact updated'],
      unchanged: async (page, _origin, contact) => {
        expect(await page.inputValue('#contact-company')).toBe('Refused Company Ltd');
        const stored = (await contactsOf(page)).find((c) => c._id === (contact as ServiceContact)._id);
        expect(stored).toEqual(contact);
        await contactsMatchService(page);
        expect(await page.locator('.contact-detail', { hasText: 'Refused Company Ltd' }).count()).toBe(0);
      },
    },
    deleteContact: {
      trigger: async (page) => {
        const [first] = await contactsOf(page);
        await openTool(page, 'contacts');
        await contactRow(page, first._id).locator('.contact-delete').click();
        await page.click('.confirmation-confirm');
        return first;
      },
      fault: refuse('DELETE', '/contacts/'),
      success: ['Contact deleted'],
      unchanged: async (page, _origin, contact) => {
        const id = (contact as ServiceContact)._id;
        expect(await contactRow(page, id).count()).toBe(1);
        expect((await contactsOf(page)).map((c) => c._id)).toContain(id);
        await contactsMatchService(page);
      },
    },
    createCalendarEvent: {
      trigger: async (page) => {
        await openTool(page, 'calendar');
        const day = await today(page);
        await page.click('.calendar-create');
        await page.locator('.calendar-editor').waitFor();
        await page.fill('#calendar-event-title', 'Refused planning');
        await page.fill('#calendar-event-start', `${day}T10:00`);
        await page.fill('#calendar-event-end', `${day}T11:00`);
        await page.click('.calendar-editor-save');
      },
      fault: refuse('POST', '/events'),
      success: ['Event created'],
      unchanged: async (page) => {
        // The editor stays open with what was typed.
        expect(await page.inputValue('#calendar-event-title')).toBe('Refused planning');
        expect((await eventsOf(page)).some((e) => e.title === 'Refused planning')).toBe(false);
        await calendarShows(page, ['Refused planning']);
      },
    },
    updateCalendarEvent: {
      trigger: async (page) => {
        const event = await openStoredEvent(page, 'Stored standup');
        await page.fill('#calendar-event-title', 'Renamed standup');
        await page.click('.calendar-editor-save');
        return event;
      },
      fault: refuse('PATCH', '/events/'),
      success: ['Event updated'],
      unchanged: async (page, _origin, event) => {
        expect(await page.inputValue('#calendar-event-title')).toBe('Renamed standup');
        expect((await eventsOf(page)).find((e) => e.id === (event as ServiceEvent).id)?.title).toBe('Stored standup');
        await calendarShows(page, ['Stored standup', 'Renamed standup']);
      },
    },
    deleteCalendarEvent: {
      trigger: async (page) => {
        const event = await openStoredEvent(page, 'Kept review');
        await page.click('.calendar-editor-delete');
        await page.click('.confirmation-confirm');
        return event;
      },
      fault: refuse('DELETE', '/events/'),
      success: ['Event deleted'],
      unchanged: async (page, _origin, event) => {
        expect((await eventsOf(page)).some((e) => e.id === (event as ServiceEvent).id)).toBe(true);
        await calendarShows(page, ['Kept review']);
      },
    },
    sendCalendarRsvp: {
      trigger: async (page) => {
        const invite = await openInvitation(page);
        await page.locator('[data-invite] [data-rsvp="ACCEPTED"]').click();
        return invite;
      },
      fault: refuse('POST', '/calendar-rsvp'),
      success: ['Accepted sent'],
      unchanged: async (page) => {
        expect(await page.locator('[data-invite-status]', { hasText: 'reply sent' }).count()).toBe(0);
        expect((await sentSubjects(page)).some((s) => s.startsWith('Accepted:'))).toBe(false);
        // A refused answer adds nothing to the calendar either.
        await openInvitation(page);
        expect(await page.locator('[data-invite-status]', { hasText: 'reply sent' }).count()).toBe(0);
      },
    },
  },
  // No screen sends these: the client registers no device for push (only the phone shell would).
  notYetSwept: ['registerPushDevice', 'unregisterPushDevice'],
};

/** The people rows with their answer late or lost (the RSVP has a suite of its own: its done is in Sent). */
export const PEOPLE_ANSWERS: AnswerRows = {
  updateContact: {
    again: (page) => pressAgain(page, page.locator('.contacts-submit'), { asks: false }),
    pending: (page) => busy(page, '.contacts-submit'),
    done: async (page, _origin, contact) => {
      const stored = (await contactsOf(page)).find((c) => c._id === (contact as ServiceContact)._id);
      expect(stored).toMatchObject({ company: 'Refused Company Ltd' });
      await contactsMatchService(page);
      await expect.poll(() => page.locator('.contact-detail', { hasText: 'Refused Company Ltd' }).count()).toBeGreaterThan(0);
    },
  },
  deleteContact: {
    again: (page) => pressAgain(page, busy(page, '.contact-row').locator('.contact-delete')),
    pending: (page) => busy(page, '.contact-row'),
    done: async (page, _origin, contact) => {
      const id = (contact as ServiceContact)._id;
      expect((await contactsOf(page)).map((c) => c._id)).not.toContain(id);
      await contactsMatchService(page);
      expect(await contactRow(page, id).count()).toBe(0);
    },
  },
  updateCalendarEvent: {
    again: (page) => pressAgain(page, page.locator('.calendar-editor-save'), { asks: false }),
    pending: (page) => busy(page, '.calendar-editor-save'),
    done: async (page, _origin, event) => {
      expect((await eventsOf(page)).find((e) => e.id === (event as ServiceEvent).id)?.title).toBe('Renamed standup');
      await calendarShows(page, ['Stored standup', 'Renamed standup']);
    },
  },
  deleteCalendarEvent: {
    again: (page) => pressAgain(page, page.locator('.calendar-editor-delete')),
    pending: (page) => busy(page, '.calendar-editor-delete'),
    done: async (page, _origin, event) => {
      expect((await eventsOf(page)).some((e) => e.id === (event as ServiceEvent).id)).toBe(false);
      await calendarShows(page, ['Kept review']);
    },
  },
};
