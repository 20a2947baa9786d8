import { describe, expect, it } from 'vitest';
import { encodeMimeHeaderWord, rfc5322Date, synthesizeEml } from './eml';

const NOW = new Date('2026-03-02T09:00:00.000Z');
const BOUNDARY = 'b0undary';

const utf8Base64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');
const headerBlock = (eml: string) => eml.split('\r\n\r\n')[0].split('\r\n');

/** The decoded text of each base64 part, in order. */
function decodedParts(eml: string): string[] {
  const chunks = eml.includes(`--${BOUNDARY}`) ? eml.split(`--${BOUNDARY}`).slice(1, -1) : [eml];
  return chunks.map((chunk) => {
    const body = chunk.slice(chunk.indexOf('\r\n\r\n') + 4).replace(/\r\n$/, '');
    for (const line of body.split('\r\n')) expect(line.length).toBeLessThanOrEqual(76);
    return Buffer.from(body.replace(/\r\n/g, ''), 'base64').toString('utf8');
  });
}

describe('encodeMimeHeaderWord', () => {
  it.each([
    ['', ''],
    ['Quarterly report', 'Quarterly report'],
    ['Grüße aus Köln', `=?UTF-8?B?${utf8Base64('Grüße aus Köln')}?=`],
    ['Are you coming?', `=?UTF-8?B?${utf8Base64('Are you coming?')}?=`],
    ['1+1=2', `=?UTF-8?B?${utf8Base64('1+1=2')}?=`],
    ['tab\there', `=?UTF-8?B?${utf8Base64('tab\there')}?=`],
    ['x'.repeat(200) + 'é', `=?UTF-8?B?${utf8Base64('x'.repeat(200) + 'é')}?=`],
  ])('%j is written as %j', (input, expected) => {
    expect(encodeMimeHeaderWord(input)).toBe(expected);
  });
});

describe('rfc5322Date', () => {
  it.each([
    ['2024-02-29T23:30:00Z', 'Thu, 29 Feb 2024 23:30:00 +0000'],
    ['2026-01-04T05:06:07+02:00', 'Sun, 04 Jan 2026 03:06:07 +0000'],
  ])('%s reads %s', (iso, expected) => {
    expect(rfc5322Date(new Date(iso))).toBe(expected);
  });
});

describe('synthesizeEml', () => {
  const message = {
    fromAddress: 'ana@example.test',
    fromName: 'Ana Müller',
    toAddresses: ['"Bo" <bo@example.test>', ' carl@example.test ', '', '<dee@example.test>', 'Émile <emile@example.test>'],
    ccAddresses: ['Fay <fay@example.test>'],
    subject: 'Grüße',
    receivedAt: '2024-02-29T23:30:00Z',
    messageId: '<abc@example.test>',
    inReplyTo: 'parent@example.test',
  };

  it('writes the headers in order and both bodies as an alternative', () => {
    const eml = synthesizeEml(message, { html: '<p>Hallo Welt</p>', text: 'Hallo Welt' }, NOW, BOUNDARY);
    expect(headerBlock(eml)).toEqual([
      `From: "=?UTF-8?B?${utf8Base64('Ana Müller')}?=" <ana@example.test>`,
      `To: "Bo" <bo@example.test>, carl@example.test, <dee@example.test>, "=?UTF-8?B?${utf8Base64('Émile')}?=" <emile@example.test>`,
      'Cc: "Fay" <fay@example.test>',
      `Subject: =?UTF-8?B?${utf8Base64('Grüße')}?=`,
      'Date: Thu, 29 Feb 2024 23:30:00 +0000',
      'Message-ID: <abc@example.test>',
      'In-Reply-To: <parent@example.test>',
      'MIME-Version: 1.0',
      'X-Velmora-Archive: synthesized at 2026-03-02T09:00:00.000Z',
      `Content-Type: multipart/alternative; boundary="${BOUNDARY}"`,
    ]);
    expect(eml).toContain(`--${BOUNDARY}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n`);
    expect(eml).toContain(`--${BOUNDARY}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n`);
    expect(eml.endsWith(`\r\n--${BOUNDARY}--\r\n`)).toBe(true);
    expect(decodedParts(eml)).toEqual(['Hallo Welt', '<p>Hallo Welt</p>']);
  });

  it.each([
    { name: 'HTML only', body: { html: '<b>ü</b>'.repeat(40) }, type: 'text/html', decoded: '<b>ü</b>'.repeat(40) },
    { name: 'text only', body: { text: 'Zeile 1\nZeile 2 — ✓' }, type: 'text/plain', decoded: 'Zeile 1\nZeile 2 — ✓' },
    { name: 'nothing', body: {}, type: 'text/plain', decoded: '' },
  ])('$name: one part of its own type, wrapped at 76 characters', ({ body, type, decoded }) => {
    const eml = synthesizeEml({ fromAddress: 'a@example.test', subject: 'S' }, body, NOW, BOUNDARY);
    const headers = headerBlock(eml);
    expect(headers.slice(-2)).toEqual([`Content-Type: ${type}; charset=utf-8`, 'Content-Transfer-Encoding: base64']);
    expect(decodedParts(eml)).toEqual([decoded]);
  });

  it('fills in a sender, a subject and a date that are missing', () => {
    const headers = headerBlock(synthesizeEml({}, { text: 'x' }, NOW, BOUNDARY));
    expect(headers).toContain('From: <unknown@unknown>');
    expect(headers).toContain('Subject: (no subject)');
    expect(headers).toContain('Date: Mon, 02 Mar 2026 09:00:00 +0000');
    expect(headers.some((line) => /^(To|Cc|Message-ID|In-Reply-To):/.test(line))).toBe(false);
  });

  it('keeps values from the service inside their own header', () => {
    const eml = synthesizeEml(
      {
        fromAddress: 'ana@example.test\r\nBcc: spy@example.test',
        fromName: 'Ana "the boss"',
        toAddresses: ['bo@example.test\nX-Injected: 1'],
        subject: 'Hi\r\nBcc: spy@example.test',
        messageId: 'id@example.test>\r\nBcc: spy@example.test',
      },
      { text: 'x' },
      NOW,
      BOUNDARY,
    );
    const headers = headerBlock(eml);
    expect(headers.filter((line) => /^(Bcc|X-Injected):/i.test(line))).toEqual([]);
    expect(headers[0]).toBe('From: "Ana \'the boss\'" <ana@example.test Bcc: spy@example.test>');
  });
});
