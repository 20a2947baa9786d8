// @vitest-environment jsdom
// DOMPurify needs a standards DOM; happy-dom lets markup through unsanitised.
import { describe, expect, it } from 'vitest';
import { buildDraftEvent, buildSendEvent } from './reply-events';
import { attributionLine, attributionTime, bodyWithQuote, originalQuote, QUOTE_STYLE, replySubject, threadingHeaders, type AnsweredMessage } from './reply-format';

// A local time, so the attribution reads the same in every time zone.
const RECEIVED = new Date(2026, 0, 5, 9, 30).toISOString();

function answered(fields: Partial<AnsweredMessage> = {}): AnsweredMessage {
  return {
    subject: 'Plan',
    messageId: '<m2@example.com>',
    inReplyTo: '<m1@example.com>',
    fromAddress: 'ann@example.com',
    fromName: 'Ann',
    receivedAt: RECEIVED,
    ...fields,
  };
}

describe('reply subject', () => {
  it.each([
    ['Plan', 'reply', 'Re: Plan'],
    ['Plan', 'replyall', 'Re: Plan'],
    ['Plan', 'forward', 'Fwd: Plan'],
    ['Re: Plan', 'reply', 'Re: Plan'],
    ['re:Plan', 'reply', 'Re: Plan'],
    ['FW:   Plan  ', 'forward', 'Fwd: Plan'],
    ['Fwd: Plan', 'reply', 'Re: Plan'],
    // Only the first prefix goes.
    ['RE: Fwd: Plan', 'reply', 'Re: Fwd: Plan'],
    ['RE: Fwd: Plan', 'forward', 'Fwd: Fwd: Plan'],
    ['Reply needed', 'reply', 'Re: Reply needed'],
    ['', 'reply', 'Re: '],
  ] as const)('%j in mode %s → %j', (subject, mode, expected) => {
    expect(replySubject(subject, mode)).toBe(expected);
  });
});

describe('quoted original', () => {
  it.each([
    ['the HTML body', { bodyHtml: '<p>Hi <b>there</b></p>', bodyText: 'ignored' }, '<p>Hi <b>there</b></p>'],
    ['the HTML body, sanitised', { bodyHtml: '<p onclick="x()">Hi</p><script>steal()</script><img src="a.png" onerror="x()">' }, '<p>Hi</p><img src="a.png">'],
    ['plain text with a less-than sign and lines', { bodyText: 'a < b & "c"\nnext' }, '<p>a &lt; b &amp; "c"<br>next</p>'],
    ['the preview when there is no body', { preview: 'short <note>' }, '<p>short &lt;note&gt;</p>'],
    ['nothing when there is nothing', {}, ''],
  ])('quotes %s', (_name, fields, expected) => {
    expect(originalQuote(answered(fields))).toBe(expected);
  });

  it('writes the attribution with the US time and the escaped sender, else the address', () => {
    expect(attributionTime(RECEIVED)).toBe('Jan 5 09:30 AM');
    expect(attributionLine(answered({ fromName: 'Ann <Boss> & Co' }))).toBe('On Jan 5 09:30 AM, Ann &lt;Boss&gt; &amp; Co wrote:');
    expect(attributionLine(answered({ fromName: '' }))).toBe('On Jan 5 09:30 AM, ann@example.com wrote:');
    // An unreadable date leaves the time out rather than printing "Invalid Date".
    expect(attributionLine(answered({ receivedAt: 'soon' }))).toBe('Ann wrote:');
  });

  it('puts the quote block after the reply, and nothing when there is no quote', () => {
    expect(bodyWithQuote('<p>Yes</p>', '<p>Q</p>', 'On X, Ann wrote:')).toBe(
      `<p>Yes</p><br><div class="velmora-quote"><p>On X, Ann wrote:</p><blockquote style="${QUOTE_STYLE}"><p>Q</p></blockquote></div>`,
    );
    expect(bodyWithQuote('<p>Yes</p>', '', 'On X, Ann wrote:')).toBe('<p>Yes</p>');
  });
});

describe('threading headers', () => {
  it.each([
    ['<m2@x>', '<m1@x>', { inReplyTo: '<m2@x>', references: '<m1@x> <m2@x>' }],
    ['<m2@x>', '', { inReplyTo: '<m2@x>', references: '<m2@x>' }],
    ['', '<m1@x>', { references: '<m1@x>' }],
    ['', '', {}],
  ])('message id %j with parent %j', (messageId, inReplyTo, expected) => {
    expect(threadingHeaders({ messageId, inReplyTo })).toEqual(expected);
  });
});

describe('reply events', () => {
  const content = {
    replyId: 'm2#1',
    message: answered({ bodyText: 'Original' }),
    mode: 'reply' as const,
    to: [{ email: 'ann@example.com', name: 'Ann' }],
    typedSubject: '',
    body: '<p>Thanks</p>',
    quote: '<p>Original</p>',
  };

  it('sends the computed subject, the quote block, the headers and only ready attachments', () => {
    const attachment = { blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 };
    expect(buildSendEvent({ ...content, attachments: [attachment] })).toEqual({
      replyId: 'm2#1',
      to: [{ email: 'ann@example.com', name: 'Ann' }],
      subject: 'Re: Plan',
      body: bodyWithQuote('<p>Thanks</p>', '<p>Original</p>', 'On Jan 5 09:30 AM, Ann wrote:'),
      mode: 'reply',
      inReplyTo: '<m2@example.com>',
      references: '<m1@example.com> <m2@example.com>',
      attachments: [attachment],
    });
    expect(buildSendEvent({ ...content, attachments: [] })).not.toHaveProperty('attachments');
  });

  it('prefers a typed subject, trimmed', () => {
    expect(buildSendEvent({ ...content, typedSubject: '  Other  ' }).subject).toBe('Other');
    expect(buildSendEvent({ ...content, typedSubject: '   ' }).subject).toBe('Re: Plan');
  });

  it('keeps a draft without the quote block, with the message id even when empty', () => {
    expect(buildDraftEvent(content)).toEqual({
      replyId: 'm2#1',
      to: [{ email: 'ann@example.com', name: 'Ann' }],
      subject: 'Re: Plan',
      body: '<p>Thanks</p>',
      inReplyTo: '<m2@example.com>',
      references: '<m1@example.com> <m2@example.com>',
    });
    expect(buildDraftEvent({ ...content, message: answered({ messageId: '', inReplyTo: '' }) })).toEqual({
      replyId: 'm2#1',
      to: content.to,
      subject: 'Re: Plan',
      body: '<p>Thanks</p>',
      inReplyTo: '',
    });
  });
});
