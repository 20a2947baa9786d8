import { describe, expect, it } from 'vitest';
import {
  addressList,
  appendAutoSignature,
  applyTemplate,
  composeHtmlToText,
  formatSize,
  insertPickedSignature,
  isBlockedFileName,
  quotaLine,
  quotaRatio,
  toRecipients,
} from './compose-format';
import { schedulePresets } from './schedule-presets';
import { confidentialBanner } from './confidential';
import { draftComposeContext, draftRecipients, textToHtml } from './draft-context';

describe('address lists for the service', () => {
  it.each([
    [[], undefined],
    [[{ email: 'a@x.example' }], 'a@x.example'],
    [[{ email: 'a@x.example', name: 'Ann "The Boss" Lee' }, { email: 'b@y.example' }], `"Ann 'The Boss' Lee" <a@x.example>, b@y.example`],
  ])('writes %j as %j', (recipients, text) => {
    expect(addressList(recipients)).toBe(text);
  });

  it('reads stored recipients, parsing texts and dropping what does not parse', () => {
    expect(toRecipients(['"Mira" <mira@northwind.example>', 'not an address', { email: 'b@y.example', name: '' }, { email: '' }])).toEqual([
      { email: 'mira@northwind.example', name: 'Mira' },
      { email: 'b@y.example' },
    ]);
  });
});

describe('text part of a message', () => {
  it.each([
    ['<p>One</p><p>Two</p>', 'One\nTwo\n'],
    ['a<br>b<BR/>c', 'a\nb\nc'],
    ['<ul><li>x</li><li>y</li></ul><H2>t</H2><blockquote>q</blockquote>', 'x\ny\nt\nq\n'],
    ['<p>Tom &amp; Jerry &lt;3 <b>bold</b>&nbsp;x</p>', 'Tom & Jerry <3 bold\u00a0x\n'],
    ['<p>a</p><script>alert(1)</script><style>p{}</style>', 'a\n'],
  ])('%s', (html, text) => {
    expect(composeHtmlToText(html)).toBe(text);
  });
});

describe('attachment helpers', () => {
  it.each([
    [undefined, '0 B'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [1048576, '1 MB'],
    [5.25 * 1048576, '5.3 MB'],
  ])('size %s reads %s', (size, text) => {
    expect(formatSize(size)).toBe(text);
  });

  it.each([
    [1536, '1,5 KB'],
    [5.25 * 1048576, '5,3 MB'],
  ])('size %s reads %s in German', (size, text) => {
    expect(formatSize(size, 'de')).toBe(text);
  });

  it.each([
    ['setup.EXE', true],
    ['script.ps1', true],
    ['archive.tar.jar', true],
    ['notes.exe.txt', false],
    ['README', false],
    ['photo.jpeg', false],
  ])('%s blocked: %s', (name, blocked) => {
    expect(isBlockedFileName(name)).toBe(blocked);
  });
});

describe('daily send quota', () => {
  it.each([
    [{}, 0, ''],
    [{ limit: 80 }, 0, ''],
    [{ limit: 80, sentToday: 40 }, 0.5, ''],
    [{ limit: 80, sentToday: 41 }, 41 / 80, '41/80 sends today'],
    [{ limit: 80, sentToday: 80 }, 1, 'Daily send limit reached (80/80)'],
    [{ limit: 0, sentToday: 3 }, 1, 'Sending is disabled for this mailbox'],
  ])('%j gives ratio %s and %j', (quota, ratio, line) => {
    expect(quotaRatio(quota)).toBe(ratio);
    expect(quotaLine(quota)).toBe(line);
  });
});

describe('signatures and templates in the body', () => {
  it.each([
    ['an empty body gets the signature alone', '', '<p>-- Dana</p>', '<p>-- Dana</p>'],
    ['an empty editor paragraph counts as empty', '<p><br></p>', ' <p>-- Dana</p> ', '<p>-- Dana</p>'],
    ['text gets two empty lines first', '<p>Hi</p>', '<p>-- Dana</p>', '<p>Hi</p><p><br></p><p><br></p><p>-- Dana</p>'],
    ['a body that has it already stays', '<p>Hi</p><p>-- Dana</p>', '<p>-- Dana</p>', '<p>Hi</p><p>-- Dana</p>'],
    ['a blank signature changes nothing', '<p>Hi</p>', '   ', '<p>Hi</p>'],
  ])('automatic signature: %s', (_name, body, signature, result) => {
    expect(appendAutoSignature(body, signature)).toBe(result);
  });

  it('a picked signature replaces the one picked before and leaves the automatic one', () => {
    const auto = appendAutoSignature('<p>Hi</p>', '<p>-- auto</p>');
    const withA = insertPickedSignature(auto, '<p>A</p>', ['<p>A</p>', '<p>B</p>']);
    const withB = insertPickedSignature(withA, '<p>B</p>', ['<p>A</p>', '<p>B</p>']);
    expect(withB).toBe(`${auto}<p><br></p><div class="velmora-sig-on"><p>B</p></div>`);
    expect(insertPickedSignature('', '<p>B</p>')).toBe('<div class="velmora-sig-on"><p>B</p></div>');
  });

  it('finds the picked signature as the editor gives it back after typing, line by line', () => {
    // The editor flattens the wrapper into lines that each carry the class.
    const edited = '<p>Hello there</p><p><br></p><p class="velmora-sig-on">-- </p><p class="velmora-sig-on">Dana, <strong>Sales</strong></p>';
    const known = ['<p>-- </p><p>Dana, <strong>Sales</strong></p>', '<p>B</p>'];
    expect(insertPickedSignature(edited, '<p>B</p>', known)).toBe('<p>Hello there</p><p><br></p><div class="velmora-sig-on"><p>B</p></div>');
  });

  it('keeps text typed on the picked signature\'s lines when another signature is picked', () => {
    // The editor carries the signature's mark on to a line typed below it, and keeps it on a line typed into.
    const edited = '<p>Hi</p><p><br></p><p class="velmora-sig-on">-- Dana</p><p class="velmora-sig-on">PS: the figures follow</p><p class="velmora-sig-on align-center">Dana, call me</p>';
    const known = ['<p>-- Dana<br>Dana</p>', '<p>B</p>'];
    expect(insertPickedSignature(edited, '<p>B</p>', known)).toBe(
      '<p>Hi</p><p><br></p><p>PS: the figures follow</p><p class="align-center">Dana, call me</p><p><br></p><div class="velmora-sig-on"><p>B</p></div>',
    );
  });

  it('a template replaces only what it has', () => {
    const current = { subject: 'Mine', body: '<p>mine</p>' };
    expect(applyTemplate(current, { subject: 'T', html: '' })).toEqual({ subject: 'T', body: '<p>mine</p>' });
    expect(applyTemplate(current, { subject: '', html: '<p>t</p>' })).toEqual({ subject: 'Mine', body: '<p>t</p>' });
  });
});

describe('schedule presets', () => {
  const local = (y: number, m: number, d: number, h = 0) => new Date(y, m - 1, d, h, 0, 0, 0);

  it.each([
    ['a Monday at 10:00 means the following Monday', local(2026, 3, 2, 10), local(2026, 3, 3, 8), local(2026, 3, 3, 13), local(2026, 3, 9, 8)],
    ['a Sunday means the next day', local(2026, 3, 8, 22), local(2026, 3, 9, 8), local(2026, 3, 9, 13), local(2026, 3, 9, 8)],
    ['a month end rolls over', local(2026, 1, 31, 9), local(2026, 2, 1, 8), local(2026, 2, 1, 13), local(2026, 2, 2, 8)],
  ])('%s', (_name, now, morning, afternoon, monday) => {
    expect(schedulePresets(now).map((preset) => preset.at.getTime())).toEqual([morning.getTime(), afternoon.getTime(), monday.getTime()]);
  });
});

describe('confidential banner', () => {
  it.each([
    [{ expiryDays: 1, passcodeEnabled: false, passcode: '' }, 'Confidential mode on. Expires in 1 day'],
    [{ expiryDays: 7, passcodeEnabled: true, passcode: 'x' }, 'Confidential mode on. Expires in 7 days · passcode required'],
  ])('%j', (options, text) => {
    expect(confidentialBanner(options)).toBe(text);
  });
});

describe('a stored draft as a compose context', () => {
  it.each([
    ['a list with service entries', [{ address: 'a@x.example', name: 'Ann' }, { email: 'b@y.example' }, { name: 'no address' }, ''], [{ email: 'a@x.example', name: 'Ann' }, { email: 'b@y.example' }]],
    ['a JSON list in text', '["a@x.example", {"address": "b@y.example"}]', ['a@x.example', { email: 'b@y.example' }]],
    ['comma-separated text', 'a@x.example, ,b@y.example', ['a@x.example', 'b@y.example']],
    ['a quoted name with a comma', '"Doe, Jane" <jane@x.example>, b@y.example', ['"Doe, Jane" <jane@x.example>', 'b@y.example']],
    ['nothing', undefined, []],
  ])('reads recipients from %s', (_name, value, list) => {
    expect(draftRecipients(value)).toEqual(list);
  });

  const opening = { mailboxId: 'mb1', accountEmail: 'dana@velmora.test', accountName: '', accountDomain: 'velmora.test', signature: '' };

  it.each([
    ['(Draft)', ''],
    ['  (NO SUBJECT) ', ''],
    [' Plans ', 'Plans'],
  ])('subject %j opens as %j', (subject, expected) => {
    expect(draftComposeContext({ subject }, 'd1', opening).initialSubject).toBe(expected);
  });

  it('opens with the HTML, else the text shown as text, never parsed as markup', () => {
    expect(draftComposeContext({ html: '<p>h</p>', text: 't' }, 'd1', opening).initialBody).toBe('<p>h</p>');
    expect(draftComposeContext({ text: 'a <img src=x onerror=alert(1)>\n\nb' }, 'd1', opening).initialBody).toBe(
      '<p>a &lt;img src=x onerror=alert(1)&gt;</p><p><br></p><p>b</p>',
    );
    expect(textToHtml('')).toBe('');
  });

  it('carries the mailbox, sender and draft id, with the signature for manual insertion', () => {
    expect(draftComposeContext({ subject: 'S' }, 'd1', { ...opening, signature: '<p>sig</p>' })).toEqual({
      mailboxId: 'mb1',
      from: 'dana@velmora.test',
      signatureName: 'dana@velmora.test',
      signatureDomain: 'velmora.test',
      signatureMode: 'manual',
      signature: '<p>sig</p>',
      initialTo: [],
      initialCc: [],
      initialBcc: [],
      initialSubject: 'S',
      initialBody: '',
      initialDraftId: 'd1',
    });
  });
});
