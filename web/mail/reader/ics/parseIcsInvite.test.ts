import { afterAll, describe, expect, it } from 'vitest';
import { decodeIcsBytes, parseIcsInvite, parseIcsLine, unescapeIcsText } from './parseIcsInvite';

const calendar = (eventLines: string[], head = ['METHOD:REQUEST']) =>
  ['BEGIN:VCALENDAR', 'VERSION:2.0', ...head, 'BEGIN:VEVENT', ...eventLines, 'END:VEVENT', 'END:VCALENDAR'].join('\r\n');

const iso = (d: Date | null | undefined) => (d ? d.toISOString() : null);

// Every case runs under two device zones: results that name a zone or "Z" must not move,
// results in the device's own zone must follow it.
const deviceZones = [
  { tz: 'America/New_York', localNineJan15: '2024-01-15T14:00:00.000Z' },
  { tz: 'Asia/Kolkata', localNineJan15: '2024-01-15T03:30:00.000Z' },
];
const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

describe.each(deviceZones)('parseIcsInvite with the device in $tz', ({ tz, localNineJan15 }) => {
  const inZone = <T>(fn: () => T): T => {
    process.env.TZ = tz;
    return fn();
  };

  it.each([
    {
      name: 'date only',
      lines: ['DTSTART;VALUE=DATE:20240115', 'DTEND;VALUE=DATE:20240116'],
      expected: { start: '2024-01-15', end: '2024-01-16', isAllDay: true, isUtc: false, startsAt: null, endsAt: null },
    },
    {
      name: 'UTC "Z"',
      lines: ['DTSTART:20240115T090000Z', 'DTEND:20240115T100000Z'],
      expected: { start: '2024-01-15T09:00:00', isUtc: true, isAllDay: false, startsAt: '2024-01-15T09:00:00.000Z', endsAt: '2024-01-15T10:00:00.000Z' },
    },
    {
      name: 'zone on a winter day',
      lines: ['DTSTART;TZID=Europe/Berlin:20240115T090000', 'DTEND:20240115T100000'],
      // DTEND without its own TZID falls back to the event's zone.
      expected: { tzid: 'Europe/Berlin', startsAt: '2024-01-15T08:00:00.000Z', endsAt: '2024-01-15T09:00:00.000Z' },
    },
    {
      name: 'zone on the day of the spring change, after it',
      lines: ['DTSTART;TZID=Europe/Berlin:20240331T030000', 'DTEND;TZID=Europe/Berlin:20240331T040000'],
      expected: { startsAt: '2024-03-31T01:00:00.000Z', endsAt: '2024-03-31T02:00:00.000Z' },
    },
    {
      name: 'zone on the day of the autumn change, before it',
      lines: ['DTSTART;TZID=Europe/Berlin:20241027T010000'],
      expected: { startsAt: '2024-10-26T23:00:00.000Z' },
    },
    {
      name: 'unknown zone falls back to the device zone',
      lines: ['DTSTART;TZID=Mars/Olympus_Mons:20240115T090000'],
      expected: { tzid: 'Mars/Olympus_Mons', startsAt: localNineJan15 },
    },
    {
      name: 'floating time is the device zone',
      lines: ['DTSTART:20240115T090000'],
      expected: { tzid: null, startsAt: localNineJan15, isUtc: false },
    },
    {
      name: 'unreadable time keeps the text and gives no instant; a day that does not exist is unreadable',
      lines: ['DTSTART:soon', 'DTEND:20241315T090000Z'],
      expected: { start: 'soon', startsAt: null, end: null, endsAt: null },
    },
    {
      name: 'quoted zone name',
      lines: ['DTSTART;TZID="Europe/Berlin":20240115T090000', 'DTEND;TZID="Europe/Berlin":20240115T100000'],
      expected: { tzid: 'Europe/Berlin', startsAt: '2024-01-15T08:00:00.000Z', endsAt: '2024-01-15T09:00:00.000Z' },
    },
    {
      name: 'ambiguous time at the autumn change is its first occurrence',
      lines: ['DTSTART;TZID=Europe/Berlin:20241027T023000'],
      expected: { startsAt: '2024-10-27T00:30:00.000Z' },
    },
    {
      name: 'time in the spring gap takes the offset before it',
      lines: ['DTSTART;TZID=Europe/Berlin:20240331T023000'],
      expected: { startsAt: '2024-03-31T01:30:00.000Z' },
    },
    {
      name: '30 February is unreadable, not 1 March',
      lines: ['DTSTART;VALUE=DATE:20240230', 'DTEND;TZID=Europe/Berlin:20240230T100000'],
      expected: { start: null, startsAt: null, end: null, endsAt: null, isAllDay: false },
    },
    {
      name: 'duration instead of an end',
      lines: ['DTSTART;TZID=Europe/Berlin:20240115T090000', 'DURATION:PT1H30M'],
      expected: { end: '2024-01-15T10:30:00', startsAt: '2024-01-15T08:00:00.000Z', endsAt: '2024-01-15T09:30:00.000Z' },
    },
    {
      name: 'duration of days on an all-day event',
      lines: ['DTSTART;VALUE=DATE:20240115', 'DURATION:P2D'],
      expected: { start: '2024-01-15', end: '2024-01-17', isAllDay: true, endsAt: null },
    },
    {
      name: 'Windows zone name without a definition, from the table',
      lines: ['DTSTART;TZID=Pacific Standard Time:20240115T090000'],
      expected: { tzid: 'Pacific Standard Time', startsAt: '2024-01-15T17:00:00.000Z' },
    },
  ])('$name', ({ lines, expected }) => {
    const invite = inZone(() => parseIcsInvite(calendar(['UID:1', ...lines])));
    const got = {
      ...invite,
      startsAt: iso(invite?.startsAt),
      endsAt: iso(invite?.endsAt),
    };
    expect(got).toMatchObject(expected);
  });
});

/** A Windows zone as the common enterprise calendars send it: its own name, its offsets and rules. */
const WINDOWS_BERLIN = [
  'BEGIN:VTIMEZONE',
  'TZID:W. Europe Standard Time (Velmora test)',
  'BEGIN:STANDARD',
  'DTSTART:16010101T030000',
  'TZOFFSETFROM:+0200',
  'TZOFFSETTO:+0100',
  'RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10',
  'END:STANDARD',
  'BEGIN:DAYLIGHT',
  'DTSTART:16010101T020000',
  'TZOFFSETFROM:+0100',
  'TZOFFSETTO:+0200',
  'RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3',
  'END:DAYLIGHT',
  'END:VTIMEZONE',
];

describe.each(deviceZones)('a Windows-zone invitation read with the device in $tz', ({ tz }) => {
  it.each([
    { name: 'winter', at: '20240115T090000', startsAt: '2024-01-15T08:00:00.000Z' },
    { name: 'summer', at: '20240715T090000', startsAt: '2024-07-15T07:00:00.000Z' },
    { name: 'after the spring change', at: '20240331T030000', startsAt: '2024-03-31T01:00:00.000Z' },
    { name: 'the first of two 02:30s in autumn', at: '20241027T023000', startsAt: '2024-10-27T00:30:00.000Z' },
  ])('takes the offsets of its VTIMEZONE: $name', ({ at, startsAt }) => {
    process.env.TZ = tz;
    const text = calendar(['UID:1', `DTSTART;TZID="W. Europe Standard Time (Velmora test)":${at}`, 'DURATION:PT30M'], ['METHOD:REQUEST', ...WINDOWS_BERLIN]);
    const invite = parseIcsInvite(text);
    expect(invite?.tzid).toBe('W. Europe Standard Time (Velmora test)');
    expect(iso(invite?.startsAt)).toBe(startsAt);
    expect(iso(invite?.endsAt)).toBe(new Date(Date.parse(startsAt) + 30 * 60_000).toISOString());
  });

  it('reads the zone defined after the event, too', () => {
    process.env.TZ = tz;
    const text = ['BEGIN:VCALENDAR', 'BEGIN:VEVENT', 'UID:1', 'DTSTART;TZID=W. Europe Standard Time (Velmora test):20240715T090000', 'END:VEVENT', ...WINDOWS_BERLIN, 'END:VCALENDAR'].join('\r\n');
    expect(iso(parseIcsInvite(text)?.startsAt)).toBe('2024-07-15T07:00:00.000Z');
  });
});

describe('parseIcsInvite content', () => {
  it.each([
    { name: 'one-blank fold joins words', folded: 'SUMMARY:Team\r\n meeting', summary: 'Teammeeting' },
    { name: 'two-blank fold keeps one blank', folded: 'SUMMARY:Team\r\n  meeting', summary: 'Team meeting' },
    { name: 'tab fold and LF line ends', folded: 'SUMMARY:Team\n\tmeeting', summary: 'Teammeeting' },
    { name: 'bare CR line ends', folded: 'SUMMARY:Team\r meeting', summary: 'Teammeeting' },
  ])('unfolds lines: $name', ({ folded, summary }) => {
    expect(parseIcsInvite(calendar(['UID:1', folded]))?.summary).toBe(summary);
  });

  it('reads text fields unescaped and the organizer and attendees with their defaults', () => {
    const invite = parseIcsInvite(
      calendar([
        'UID:  abc-123  ',
        'SUMMARY:Lunch\\, then review\\; bring notes',
        'DESCRIPTION:Line one\\nLine two\\Nthree',
        'LOCATION:Room 4\\\\B',
        'SEQUENCE:3',
        'ORGANIZER;CN="Doe, Jane";SENT-BY="mailto:assistant@example.com":MAILTO:jane@example.com',
        'ATTENDEE;CN=Bob;ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=true:mailto:bob@example.com',
        'ATTENDEE:mailto: carol@example.com ',
      ]),
    );
    expect(invite).toMatchObject({
      method: 'REQUEST',
      uid: 'abc-123',
      summary: 'Lunch, then review; bring notes',
      description: 'Line one\nLine two\nthree',
      location: 'Room 4\\B',
      sequence: 3,
      organizer: { email: 'jane@example.com', name: 'Doe, Jane' },
      attendees: [
        { email: 'bob@example.com', name: 'Bob', role: 'OPT-PARTICIPANT', partstat: 'ACCEPTED', rsvp: true },
        { email: 'carol@example.com', name: '', role: 'REQ-PARTICIPANT', partstat: 'NEEDS-ACTION', rsvp: false },
      ],
    });
  });

  it('unescapes in one pass: an escaped backslash before "n" stays a backslash and "n"', () => {
    expect(unescapeIcsText('C:\\\\new\\, folder')).toBe('C:\\new, folder');
  });

  it('keeps colons and semicolons of quoted parameter values inside the parameter, without the quotes', () => {
    expect(parseIcsLine('ORGANIZER;SENT-BY="mailto:a@x.org";CN="A;B":mailto:o@x.org')).toEqual({
      name: 'ORGANIZER',
      params: { 'SENT-BY': 'mailto:a@x.org', CN: 'A;B' },
      value: 'mailto:o@x.org',
    });
    expect(parseIcsLine('no colon here')).toBeNull();
  });

  it('ignores the properties of a nested alarm', () => {
    const invite = parseIcsInvite(
      calendar(['UID:1', 'DESCRIPTION:Agenda', 'BEGIN:VALARM', 'ACTION:DISPLAY', 'DESCRIPTION:Reminder', 'END:VALARM', 'LOCATION:Hall']),
    );
    expect(invite).toMatchObject({ description: 'Agenda', location: 'Hall' });
  });

  it('skips time-zone definitions outside the event and reads only METHOD there', () => {
    const text = [
      'BEGIN:VCALENDAR',
      'method: cancel ',
      'SUMMARY:not an event field',
      'BEGIN:VTIMEZONE',
      'TZID:Europe/Berlin',
      'BEGIN:STANDARD',
      'DTSTART:19701025T030000',
      'END:STANDARD',
      'END:VTIMEZONE',
      'BEGIN:VEVENT',
      'UID:1',
      'END:VEVENT',
      'END:VCALENDAR',
    ].join('\r\n');
    expect(parseIcsInvite(text)).toMatchObject({ method: 'CANCEL', summary: '', start: null });
  });

  it('keeps recurrence exceptions out of the main event', () => {
    const text = [
      'BEGIN:VCALENDAR',
      'METHOD:REQUEST',
      'BEGIN:VEVENT',
      'UID:weekly',
      'SUMMARY:Weekly sync',
      'DTSTART:20240115T090000Z',
      'ATTENDEE:mailto:a@x.org',
      'END:VEVENT',
      'BEGIN:VEVENT',
      'UID:weekly',
      'RECURRENCE-ID:20240122T090000Z',
      'SUMMARY:Weekly sync (moved)',
      'DTSTART:20240123T090000Z',
      'ATTENDEE:mailto:a@x.org',
      'END:VEVENT',
      'END:VCALENDAR',
    ].join('\r\n');
    const invite = parseIcsInvite(text);
    expect(invite).toMatchObject({ summary: 'Weekly sync', start: '2024-01-15T09:00:00' });
    expect(invite?.attendees).toHaveLength(1);
  });

  it('reads a lone recurrence exception as the invitation', () => {
    const invite = parseIcsInvite(calendar(['UID:weekly', 'RECURRENCE-ID:20240122T090000Z', 'SUMMARY:Moved once']));
    expect(invite?.summary).toBe('Moved once');
  });

  it('keeps the raw text and defaults every missing field', () => {
    const text = 'begin:vcalendar\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR';
    expect(parseIcsInvite(text)).toEqual({
      method: null,
      uid: '',
      summary: '',
      description: '',
      location: '',
      start: null,
      end: null,
      startsAt: null,
      endsAt: null,
      isUtc: false,
      isAllDay: false,
      tzid: null,
      organizer: null,
      attendees: [],
      sequence: 0,
      raw: text,
    });
  });

  it.each([
    { name: 'empty text', text: '', expected: null },
    { name: 'no VCALENDAR', text: 'BEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT', expected: null },
    { name: 'a calendar without an event', text: 'BEGIN:VCALENDAR\nMETHOD:PUBLISH\nEND:VCALENDAR', expected: null },
  ])('gives no invitation for $name', ({ text, expected }) => {
    expect(parseIcsInvite(text)).toBe(expected);
  });

  it.each([
    { raw: 'x', sequence: 0 },
    { raw: '', sequence: 0 },
    { raw: ' 7 ', sequence: 7 },
  ])('reads SEQUENCE "$raw" as $sequence', ({ raw, sequence }) => {
    expect(parseIcsInvite(calendar(['UID:1', `SEQUENCE:${raw}`]))?.sequence).toBe(sequence);
  });

  it('never throws on garbage, binary noise or an unterminated event', () => {
    const noise = 'BEGIN:VCALENDAR\n' + Array.from({ length: 2000 }, (_, i) => String.fromCharCode(i % 256)).join('') + '\nBEGIN:VEVENT\nDTSTART;TZID="unterminated:20240101T000000';
    expect(() => parseIcsInvite(noise)).not.toThrow();
    expect(parseIcsInvite(noise)).toMatchObject({ start: null });
  });
});

describe('decodeIcsBytes', () => {
  it('joins a fold that splits a character before decoding it', () => {
    const bytes = new TextEncoder().encode('BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Grüße\r\nEND:VEVENT\r\nEND:VCALENDAR');
    const at = bytes.indexOf(0xc3); // the first byte of "ü"
    const folded = new Uint8Array([...bytes.slice(0, at + 1), 0x0d, 0x0a, 0x20, ...bytes.slice(at + 1)]);
    expect(parseIcsInvite(decodeIcsBytes(folded))?.summary).toBe('Grüße');
    // Bare CR and LF folds too.
    const bareCr = new Uint8Array([...bytes.slice(0, at + 1), 0x0d, 0x09, ...bytes.slice(at + 1)]);
    expect(parseIcsInvite(decodeIcsBytes(bareCr).replace(/\r\n/g, '\r'))?.summary).toBe('Grüße');
  });
});
