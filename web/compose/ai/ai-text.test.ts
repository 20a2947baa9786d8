import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api';
import { buildDraftRequest, buildTranslateRequest } from './ai-requests';
import { aiErrorText, aiTextToHtml, asAiUsage, bodyPlainText, translationToHtml, usageBadgeText } from './ai-text';

describe('draft text to body HTML', () => {
  it.each([
    ['empty and blank', '  \n ', ''],
    ['one line', 'Thanks!', '<p>Thanks!</p>'],
    ['two paragraphs, markup characters escaped', 'Hi Mira,\n\nSee <you> & "them" soon', '<p>Hi Mira,</p><p>See &lt;you&gt; &amp; &quot;them&quot; soon</p>'],
    ['single breaks inside a paragraph', 'Best,\nDana', '<p>Best,<br>Dana</p>'],
    ['a blank line of spaces and Windows breaks', 'One\r\n   \r\nTwo', '<p>One</p><p>Two</p>'],
    ['three breaks are one paragraph break', 'One\n\n\nTwo', '<p>One</p><p>Two</p>'],
    ['paragraph markup stays as it came', '  <p>Hi</p><p>there</p> ', '<p>Hi</p><p>there</p>'],
    ['upper-case and closing block tags count', 'Hi<BR/>there', 'Hi<BR/>there'],
    ['a list counts', '<UL><li>a</li></UL>', '<UL><li>a</li></UL>'],
    ['inline markup alone is text', '<b>bold</b>', '<p>&lt;b&gt;bold&lt;/b&gt;</p>'],
    ['a pre tag is not a p tag', '<pre>x</pre>', '<p>&lt;pre&gt;x&lt;/pre&gt;</p>'],
  ])('%s', (_label, text, html) => {
    expect(aiTextToHtml(text)).toBe(html);
  });
});

describe('translation to body HTML', () => {
  it.each([
    ['two paragraphs', 'Hallo Mira,\n\nbis bald', '<p>Hallo Mira,</p><p>bis bald</p>'],
    ['line breaks kept', 'Gruß\nDana', '<p>Gruß<br>Dana</p>'],
    ['markup in the answer is text, never tags', '<img src=x onerror=alert(1)>\n\n<p>ok</p>', '<p>&lt;img src=x onerror=alert(1)&gt;</p><p>&lt;p&gt;ok&lt;/p&gt;</p>'],
    ['surrounding blank lines make no empty paragraphs', '\n\nText\n\n', '<p>Text</p>'],
    ['nothing', '', ''],
  ])('%s', (_label, text, html) => {
    expect(translationToHtml(text)).toBe(html);
  });
});

describe('plain text of the compose body', () => {
  it.each([
    ['empty', '', ''],
    ['only an image', '<p><img src="data:image/png;base64,AAAA"></p>', ''],
    ['only blank editor lines', '<p><br></p><p>&nbsp;</p>', ''],
    ['paragraphs, blank lines between them collapse', '<p>Hi Mira,</p><p><br></p><p>see you</p>', 'Hi Mira,\n\nsee you'],
    ['line breaks inside a paragraph', '<p>Best,<br>Dana</p>', 'Best,\nDana'],
    ['source whitespace is one space', '<div>\n  one\n  two  </div>', 'one two'],
    ['list items and quotes are blocks', '<ul><li>a</li><li><b>b</b> c</li></ul><blockquote>q</blockquote>', 'a\n\nb c\n\nq'],
    ['entities decoded, no markup left', '<p>a &lt;b&gt; &amp; <i>c</i></p><!--velmora-sig--><p>Sig</p><!--/velmora-sig-->', 'a <b> & c\n\nSig'],
  ])('%s', (_label, html, text) => {
    expect(bodyPlainText(html)).toBe(text);
  });
});

describe('usage badge', () => {
  it.each([
    [{ limit: 50, used: 13, windowMs: 3_600_000 }, '37 / 50 this hour'],
    [{ limit: 50, used: 60, windowMs: 3_600_000 }, '0 / 50 this hour'],
    [{ limit: 200, used: 0, windowMs: 86_400_000 }, '200 / 200 this hour'],
    [{ limit: 10, used: 4, windowMs: 3_599_999 }, '6 / 10 remaining'],
  ])('%j reads %s', (usage, text) => {
    expect(usageBadgeText(usage)).toBe(text);
  });

  it.each([
    [{ limit: 1, used: 0, windowMs: 1 }, { limit: 1, used: 0, windowMs: 1 }],
    [{ limit: '50', used: 0, windowMs: 1 }, null],
    [{ limit: 50, used: 0 }, null],
    [null, null],
    ['x', null],
  ])('takes %j from a reply as %j', (value, usage) => {
    expect(asAiUsage(value)).toEqual(usage);
  });
});

describe('failure in the user terms', () => {
  it.each([
    ['not configured', new ApiError('AI assistance is not configured', 503, { code: 'ai_not_configured' }), /not enabled.*administrator must add an API key.*administration console/],
    ['rate limited', new ApiError('AI request limit reached', 429, { code: 'rate_limited' }), /^You have reached the AI request limit for this hour\. Try again later\.$/],
    ['blocked content', new ApiError('Blocked', 400, { code: 'content_blocked' }), /^The AI refused this request for safety reasons\.$/],
    ['another code', new ApiError('Model offline', 502, { code: 'upstream' }), /^Model offline$/],
    ['an ApiError without text', new ApiError('', 500), /^AI request failed$/],
    ['a plain error', new TypeError('boom'), /^AI request failed$/],
    ['a rejection with a text', 'nope', /^AI request failed$/],
  ])('%s', (_label, error, text) => {
    expect(aiErrorText(error)).toMatch(text);
  });
});

describe('request building', () => {
  const draft = { messageId: 'm1.eml', folder: 'INBOX', targetLanguage: 'auto', tone: 'neutral' as const, instructions: '' };

  it.each([
    ['defaults, no instructions field', draft, { messageId: 'm1.eml', folder: 'INBOX', targetLanguage: 'auto', tone: 'neutral' }],
    ['trimmed instructions, chosen language and tone', { ...draft, targetLanguage: 'de', tone: 'formal' as const, instructions: '  Say Tuesday works \n' }, { messageId: 'm1.eml', folder: 'INBOX', targetLanguage: 'de', tone: 'formal', userInstructions: 'Say Tuesday works' }],
    ['blank instructions left out', { ...draft, instructions: ' \n ' }, { messageId: 'm1.eml', folder: 'INBOX', targetLanguage: 'auto', tone: 'neutral' }],
    ['no message to reply to', { ...draft, messageId: '' }, null],
    ['no folder', { ...draft, folder: undefined }, null],
  ])('draft: %s', (_label, choices, request) => {
    expect(buildDraftRequest(choices)).toEqual(request);
  });

  it.each([
    ['automatic source left out', { body: '<p>Hello</p><p>Bye</p>', sourceLanguage: 'auto', targetLanguage: 'de' }, { text: 'Hello\n\nBye', targetLanguage: 'de' }],
    ['chosen source sent', { body: '<p>Hallo</p>', sourceLanguage: 'de', targetLanguage: 'en' }, { text: 'Hallo', sourceLanguage: 'de', targetLanguage: 'en' }],
    ['a body without text', { body: '<p><img src="x.png"></p>', sourceLanguage: 'auto', targetLanguage: 'en' }, null],
  ])('translate: %s', (_label, choices, request) => {
    expect(buildTranslateRequest(choices)).toEqual(request);
  });
});
