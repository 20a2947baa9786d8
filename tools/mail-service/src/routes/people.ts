// Contacts, address completion, calendars, events and invitation replies.
import { isAddress } from '../addresses';
import type { Ctx } from '../context';
import { deliverLocally } from '../delivery';
import { bool, HttpError, ok, requireText, text, type JsonBody } from '../http';
import type { Mailbox } from '../mailbox';
import { buildMessage, newUid } from '../messages';
import type { CalendarEvent, Contact } from '../model';
import type { Router } from '../router';
import { recipients } from './sending';

const M = '/api/mail/mailboxes/:mailboxId';

function contactFields(c: Contact, body: JsonBody): void {
  for (const key of ['firstName', 'lastName', 'company', 'phone'] as const) {
    if (typeof body[key] === 'string') c[key] = (body[key] as string).trim();
  }
  if (typeof body.email === 'string') {
    const email = body.email.trim().toLowerCase();
    if (email && !isAddress(email)) throw new HttpError(400, 'Invalid email address', { field: 'email' });
    c.email = email;
  }
  if (!c.firstName && !c.lastName && !c.email) throw new HttpError(400, 'A contact needs a name or an email address');
}

function findContact(ctx: Ctx): { mb: Mailbox; contact: Contact } {
  for (const mb of ctx.reachableMailboxes()) {
    const contact = mb.contacts.find((c) => c._id === ctx.params.contactId);
    if (contact) return { mb, contact };
  }
  throw new HttpError(404, 'Contact not found');
}

/** ISO 8601 duration text from minutes ("PT1H30M", "P1D"). */
export function durationText(minutes: number, allDay: boolean): string {
  if (allDay) return `P${Math.max(1, Math.round(minutes / 1440))}D`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return `PT${h ? `${h}H` : ''}${m || !h ? `${m}M` : ''}`;
}

function eventFields(ev: CalendarEvent, body: JsonBody, creating: boolean): void {
  if (typeof body.title === 'string') ev.title = body.title;
  if (typeof body.description === 'string') ev.description = body.description;
  if (typeof body.location === 'string') ev.location = body.location;
  if (typeof body.isAllDay === 'boolean') ev.isAllDay = body.isAllDay;
  if (typeof body.timeZone === 'string' || body.timeZone === null) ev.timeZone = (body.timeZone as string | null) ?? 'UTC';
  if (typeof body.start === 'string') {
    if (!/^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2})?Z?)?$/.test(body.start)) throw new HttpError(400, 'start must be a date or a local date-time', { field: 'start' });
    ev.start = ev.isAllDay ? body.start.slice(0, 10) : body.start.length === 16 ? `${body.start}:00` : body.start;
  } else if (creating) {
    throw new HttpError(400, 'start is required', { field: 'start' });
  }
  if (body.durationMinutes !== undefined) {
    const minutes = Number(body.durationMinutes);
    if (!Number.isInteger(minutes) || minutes < 1) throw new HttpError(400, 'durationMinutes must be a positive integer', { field: 'durationMinutes' });
    ev.duration = durationText(minutes, ev.isAllDay);
  }
  if (Array.isArray(body.participants)) {
    ev.participants = recipients(body.participants, 'participants').map((email) => ({ name: '', email }));
  }
}

function eventRange(ev: CalendarEvent): [number, number] {
  const start = Date.parse(ev.start.length === 10 ? `${ev.start}T00:00:00Z` : ev.start.endsWith('Z') ? ev.start : `${ev.start}Z`);
  const m = /^P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/.exec(ev.duration);
  const ms = m ? ((Number(m[1] ?? 0) * 24 + Number(m[2] ?? 0)) * 60 + Number(m[3] ?? 0)) * 60_000 + Number(m[4] ?? 0) * 1000 : 0;
  return [start, start + ms];
}

function calendarOf(mb: Mailbox, id: string) {
  const cal = mb.calendars.find((c) => c.id === id);
  if (!cal) throw new HttpError(404, 'Calendar not found');
  return cal;
}

function sendInvites(ctx: Ctx, mb: Mailbox, ev: CalendarEvent): { sent: number; failed: number } {
  let sent = 0;
  for (const p of ev.participants) {
    const invite = buildMessage({
      uid: newUid(ctx.state.newId('m'), ctx.now), folder: 'Sent', from: mb.address, fromName: mb.displayName, to: [p.email],
      subject: `Invitation: ${ev.title || '(No title)'}`, text: `You are invited to "${ev.title}" on ${ev.start}${ev.location ? ` at ${ev.location}` : ''}.`,
      date: ctx.now, seen: true,
    });
    mb.add(invite);
    deliverLocally(ctx.state, invite, ctx.now);
    sent++;
  }
  return { sent, failed: 0 };
}

export function registerPeople(router: Router<Ctx>): void {
  router.on('GET', `${M}/contacts/autocomplete`, (ctx) => {
    const mb = ctx.mailbox();
    const q = (ctx.query.get('q') ?? '').trim().toLowerCase();
    const limit = Math.min(Math.max(Number(ctx.query.get('limit')) || 10, 1), 50);
    const seen = new Set<string>();
    const contacts: { email: string; name: string }[] = [];
    const offer = (email: string, name: string) => {
      if (!email || seen.has(email) || contacts.length >= limit) return;
      if (q && !email.toLowerCase().includes(q) && !name.toLowerCase().includes(q)) return;
      seen.add(email);
      contacts.push({ email, name });
    };
    for (const c of mb.contacts) offer(c.email, [c.firstName, c.lastName].filter(Boolean).join(' '));
    // Addresses the mailbox has exchanged mail with complete too.
    for (const folder of mb.folders.values()) for (const m of folder.messages) {
      if (contacts.length >= limit) break;
      offer(m.from, m.fromName);
    }
    ok(ctx.res, { contacts });
  });

  router.on('GET', `${M}/contacts`, (ctx) => {
    const mb = ctx.mailbox();
    const q = (ctx.query.get('q') ?? '').toLowerCase();
    const list = q ? mb.contacts.filter((c) => `${c.firstName} ${c.lastName} ${c.email} ${c.company}`.toLowerCase().includes(q)) : mb.contacts;
    ok(ctx.res, { contacts: list });
  });

  router.on('POST', `${M}/contacts`, async (ctx) => {
    const mb = ctx.mailbox();
    const contact: Contact = { _id: ctx.state.newId(`${mb.id}-ct`), mailboxId: mb.id, firstName: '', lastName: '', email: '', company: '', phone: '' };
    contactFields(contact, await ctx.json());
    mb.contacts.push(contact);
    ok(ctx.res, { contact }, 'Contact created', 201);
  });

  router.on('PUT', '/api/mail/contacts/:contactId', async (ctx) => {
    const { contact } = findContact(ctx);
    const copy = { ...contact };
    contactFields(copy, await ctx.json());
    Object.assign(contact, copy);
    ok(ctx.res, { contact }, 'Contact updated');
  });

  router.on('DELETE', '/api/mail/contacts/:contactId', (ctx) => {
    const { mb, contact } = findContact(ctx);
    mb.contacts = mb.contacts.filter((c) => c !== contact);
    ok(ctx.res, { _id: contact._id }, 'Contact deleted');
  });

  router.on('GET', `${M}/calendars`, (ctx) => {
    const mb = ctx.mailbox();
    ok(ctx.res, { calendars: mb.calendarsEnabled ? mb.calendars : [], enabled: mb.calendarsEnabled });
  });

  router.on('GET', `${M}/calendars/:calendarId/events`, (ctx) => {
    const mb = ctx.mailbox();
    const cal = calendarOf(mb, ctx.params.calendarId);
    const from = Date.parse(ctx.query.get('rangeStart') ?? '');
    const to = Date.parse(ctx.query.get('rangeEnd') ?? '');
    if (Number.isNaN(from) || Number.isNaN(to)) throw new HttpError(400, 'rangeStart and rangeEnd must be date-times');
    const events = mb.events.filter((e) => {
      if (e.calendarId !== cal.id) return false;
      const [s, end] = eventRange(e);
      return s < to && end > from;
    });
    ok(ctx.res, { events });
  });

  router.on('POST', `${M}/calendars/:calendarId/events`, async (ctx) => {
    const mb = ctx.mailbox();
    const cal = calendarOf(mb, ctx.params.calendarId);
    const body = await ctx.json();
    const ev: CalendarEvent = {
      id: ctx.state.newId(`${mb.id}-ev`), calendarId: cal.id, title: '', description: '', start: '', duration: 'PT1H', isAllDay: false,
      location: '', participants: [], timeZone: 'UTC',
    };
    eventFields(ev, body, true);
    mb.events.push(ev);
    const invites = bool(body, 'sendInvites') ? sendInvites(ctx, mb, ev) : { sent: 0, failed: 0 };
    ok(ctx.res, { event: ev, invites }, 'Event created', 201);
  });

  router.on('PATCH', `${M}/calendars/:calendarId/events/:eventId`, async (ctx) => {
    const mb = ctx.mailbox();
    const cal = calendarOf(mb, ctx.params.calendarId);
    const ev = mb.events.find((e) => e.id === ctx.params.eventId && e.calendarId === cal.id);
    if (!ev) throw new HttpError(404, 'Event not found');
    const copy = { ...ev };
    const body = await ctx.json();
    eventFields(copy, body, false);
    Object.assign(ev, copy);
    if (bool(body, 'sendInvites')) sendInvites(ctx, mb, ev);
    ok(ctx.res, { event: ev }, 'Event updated');
  });

  router.on('DELETE', `${M}/calendars/:calendarId/events/:eventId`, (ctx) => {
    const mb = ctx.mailbox();
    const before = mb.events.length;
    mb.events = mb.events.filter((e) => !(e.id === ctx.params.eventId && e.calendarId === ctx.params.calendarId));
    if (mb.events.length === before) throw new HttpError(404, 'Event not found');
    ok(ctx.res, { id: ctx.params.eventId }, 'Event deleted');
  });

  router.on('POST', `${M}/calendar-rsvp`, async (ctx) => {
    const mb = ctx.mailbox();
    const body = await ctx.json();
    const organizer = requireText(body, 'organizerEmail', 'Organizer').trim().toLowerCase();
    const partstat = requireText(body, 'partstat', 'Reply').toUpperCase();
    if (!['ACCEPTED', 'DECLINED', 'TENTATIVE'].includes(partstat)) throw new HttpError(400, 'partstat must be ACCEPTED, DECLINED or TENTATIVE');
    requireText(body, 'uid', 'Event uid');
    const word = partstat === 'ACCEPTED' ? 'Accepted' : partstat === 'DECLINED' ? 'Declined' : 'Tentative';
    const reply = buildMessage({
      uid: newUid(ctx.state.newId('m'), ctx.now), folder: 'Sent', from: mb.address, fromName: mb.displayName, to: [organizer],
      subject: `${word}: ${text(body, 'summary')}`, text: `${mb.displayName} has ${word.toLowerCase()} the invitation.`, date: ctx.now, seen: true,
    });
    mb.add(reply);
    deliverLocally(ctx.state, reply, ctx.now);
    ok(ctx.res, { partstat }, 'RSVP sent');
  });
}
