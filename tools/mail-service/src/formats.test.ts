import { describe, expect, it } from 'vitest';
import { mboxEntry, splitMbox } from './mbox';
import { buildMessage, storeBlob } from './messages';
import { parseRawMessage, rawMessageBytes, rawMessageBytesForMbox } from './mime';
import type { StoredBlob } from './model';
import { rulesFromXml, rulesToXml } from './rules-xml';
import { parseQuery } from './search';

describe('mbox', () => {
  it('round-trips messages whose bodies hold "From " lines', () => {
    const a = 'From: a@x.example\r\nSubject: one\r\n\r\nFrom here on\r\n>From quoted\r\n';
    const b = 'From: b@x.example\r\nSubject: two\r\n\r\nbody\r\n';
    const file = mboxEntry('a@x.example', Date.UTC(2026, 0, 5), a) + mboxEntry('b@x.example', Date.UTC(2026, 0, 6), b);
    expect(file.startsWith('From a@x.example Mon Jan  5 00:00:00 2026\n')).toBe(true);
    expect(file).toContain('\n>From here on\n>>From quoted\n');
    expect(splitMbox(file)).toEqual([a.replace(/\r\n/g, '\n'), b.replace(/\r\n/g, '\n')]);
  });

  it('finds no message in a file without separators', () => {
    expect(splitMbox('just some text\n')).toEqual([]);
  });
});

describe('rawMessageBytes of a built message', () => {
  // Held one character per byte: anything that is not ASCII leaves as its UTF-8 bytes.
  it.each([
    ['ASCII only', 'ann@example.com', 'report.pdf'],
    ['a non-ASCII attachment name', 'ann@example.com', 'Grüße.pdf'],
    ['a non-ASCII address beside a big attachment', 'jörg@example.com', 'data.bin'],
  ])('gives the UTF-8 bytes of the message for %s', (_label, to, filename) => {
    const blobs = new Map<string, StoredBlob>();
    const attachment = storeBlob(blobs, 'blob1', { mailboxId: 'mbx1', filename, contentType: 'application/octet-stream', bytes: Buffer.alloc(100_000, 0xa7) });
    const msg = buildMessage({ uid: '1767600000.m1.velmora', folder: 'INBOX', from: 'lab@example.com', to: [to], subject: 'Files', text: 'Attached.', date: Date.UTC(2026, 0, 5), attachments: [attachment] });
    const bytes = Buffer.from(rawMessageBytes(msg, blobs), 'latin1');
    expect(bytes.includes(Buffer.from(`To: ${to}\r\n`, 'utf8'))).toBe(true);
    expect(bytes.includes(Buffer.from(`name="${filename}"`, 'utf8'))).toBe(true);
    const parsed = parseRawMessage(bytes.toString('utf8'));
    expect(parsed?.attachments.map((a) => [a.filename, a.bytes.equals(Buffer.alloc(100_000, 0xa7))])).toEqual([[filename, true]]);
    // The mbox entry holds the same bytes with LF line ends.
    const entry = Buffer.from(mboxEntry(msg.from, msg.date, rawMessageBytes(msg, blobs)), 'latin1');
    expect(entry.subarray(entry.indexOf('\n') + 1, -1).equals(Buffer.from(bytes.toString('latin1').replace(/\r\n/g, '\n'), 'latin1'))).toBe(true);
  });
});

describe('mbox entry of a stored message', () => {
  // The entry is the message's bytes with LF line ends, lines that start with ">"* "From " escaped.
  const expectedEntry = (raw: string) => raw.replace(/\r\n/g, '\n').replace(/^(>*From )/gm, '>$1');
  const blobs = new Map<string, StoredBlob>();
  const attachment = storeBlob(blobs, 'blob1', { mailboxId: 'mbx1', filename: 'Grüße.bin', contentType: 'application/octet-stream', bytes: Buffer.alloc(50_000, 0x5c) });
  const base = { uid: '1767600000.m1.velmora', folder: 'INBOX', from: 'lab@example.com', to: ['ann@example.com'], subject: 'Files', text: 'Attached.', date: Date.UTC(2026, 0, 5) };
  it.each([
    ['a built message with an attachment and text parts', buildMessage({ ...base, html: '<p>From here</p>', attachments: [attachment] })],
    ['a built message whose subject says "From "', buildMessage({ ...base, subject: 'From the lab', attachments: [] })],
    ['a built message whose record holds a CR of its own at a line end', buildMessage({ ...base, to: ['ann@example.com\r'], attachments: [attachment] })],
    ['a kept message with "From " lines', buildMessage({ ...base, raw: 'From: a@x.example\r\nSubject: one\r\n\r\nFrom here on\r\n>From quoted\r\nbare\rCR\r\n', attachments: [] })],
  ])('is the message\'s own bytes for %s', (_label, msg) => {
    const entry = mboxEntry(msg.from, msg.date, rawMessageBytesForMbox(msg, blobs));
    expect(entry).toBe(`From lab@example.com Mon Jan  5 00:00:00 2026\n${expectedEntry(rawMessageBytes(msg, blobs))}\n`);
  });
});

describe('parseRawMessage', () => {
  it('reads headers, encoded words and the parts of a multipart message', () => {
    const raw = [
      'From: "Zoë Example" <Zoe@Example.com>',
      'To: a@x.example, "B, Person" <b@x.example>',
      'Subject: =?UTF-8?B?R3LDvMOfZQ==?=',
      'Date: Tue, 03 Feb 2026 10:00:00 +0000',
      'Message-ID: <m1@x.example>',
      'Content-Type: multipart/mixed; boundary="b1"',
      '',
      '--b1',
      'Content-Type: text/plain; charset=utf-8',
      'Content-Transfer-Encoding: quoted-printable',
      '',
      'Hallo =C3=BCber',
      '--b1',
      'Content-Type: application/pdf; name="a.pdf"',
      'Content-Disposition: attachment; filename="a.pdf"',
      'Content-Transfer-Encoding: base64',
      '',
      Buffer.from('%PDF-1.4').toString('base64'),
      '--b1--',
      '',
    ].join('\r\n');
    const m = parseRawMessage(raw)!;
    expect(m).toMatchObject({ from: 'zoe@example.com', fromName: 'Zoë Example', to: ['a@x.example', 'b@x.example'], subject: 'Grüße', messageId: '<m1@x.example>' });
    expect(m.date).toBe(Date.UTC(2026, 1, 3, 10));
    expect(m.text.trim()).toBe('Hallo über');
    expect(m.attachments).toHaveLength(1);
    expect(m.attachments[0]).toMatchObject({ filename: 'a.pdf', contentType: 'application/pdf' });
    expect(m.attachments[0].bytes.toString()).toBe('%PDF-1.4');
  });

  it('gives nothing for text without a header block', () => {
    expect(parseRawMessage('hello there\n\nno headers')).toBeNull();
  });
});

describe('rules document', () => {
  it('round-trips both rule shapes, escaping markup in values', () => {
    const rules = [
      { _id: 'x1', conditions: [{ field: 'subject', operator: 'contains', value: 'a "quoted" <b> & c' }], actions: [{ type: 'move', value: 'Client Work' }, { type: 'star' }] },
      { _id: 'x2', field: 'from', operator: 'equals', value: 'boss@x.example', action: 'label', actionValue: 'work' },
    ];
    const back = rulesFromXml(rulesToXml(rules));
    expect(back).toEqual(rules.map(({ _id, ...r }) => r));
  });

  it.each([
    ['another root', '<rules></rules>'],
    ['a filter without action', '<mailFilters><filter><condition field="from" operator="contains" value="a"/></filter></mailFilters>'],
    ['stray text', '<mailFilters>oops<filter field="from" action="star"/></mailFilters>'],
  ])('refuses %s', (_name, xml) => {
    expect(() => rulesFromXml(xml)).toThrow();
  });
});

describe('search query', () => {
  it('splits operators, quoted values with escaped quotes and negations', () => {
    expect(parseQuery('from:mira subject:"budget \\"Q2\\" plan" -lunch has:attachment report')).toEqual([
      { operator: 'from', value: 'mira', negated: false },
      { operator: 'subject', value: 'budget "Q2" plan', negated: false },
      { operator: null, value: 'lunch', negated: true },
      { operator: 'has', value: 'attachment', negated: false },
      { operator: null, value: 'report', negated: false },
    ]);
  });
});
