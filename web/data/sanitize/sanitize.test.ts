// @vitest-environment jsdom
// DOMPurify needs a standards DOM; happy-dom lets markup through unsanitised.
import DOMPurify from 'dompurify';
import { describe, expect, it } from 'vitest';
import { sanitizeHtml } from './index';

function parse(html: string): HTMLElement {
  const holder = document.createElement('div');
  holder.innerHTML = sanitizeHtml(html);
  return holder;
}

describe('sanitizeHtml', () => {
  it.each([
    ['script', '<p>a</p><script>alert(1)</script>', 'script'],
    ['style', '<style>p{color:red}</style><p>a</p>', 'style'],
    ['iframe', '<iframe src="https://t.test/"></iframe><p>a</p>', 'iframe'],
    ['object and embed', '<object data="x.swf"></object><embed src="x.swf">', 'object, embed'],
    ['form', '<form action="https://t.test/"><input name="p"></form>', 'form'],
  ])('removes %s', (_name, html, gone) => {
    const body = parse(html);
    expect(body.querySelector(gone)).toBeNull();
  });

  it.each([
    ['event handlers', '<img src="a.png" onerror="x()"><p onclick="x()">a</p>', ['onerror', 'onclick']],
    ['srcdoc', '<div srcdoc="<script>x()</script>">a</div>', ['srcdoc']],
    ['data attributes', '<p data-id="7" data-track="x">a</p>', ['data-id', 'data-track']],
  ])('removes %s', (_name, html, attributes) => {
    const markup = sanitizeHtml(html);
    for (const attribute of attributes) expect(markup).not.toContain(attribute);
  });

  it('keeps ordinary markup and gives every link the safe rel', () => {
    const body = parse('<p><b>Hi</b> <a href="https://x.io" rel="opener">x</a> <a name="top">anchor</a></p>');
    const [link, anchor] = Array.from(body.querySelectorAll('a'));
    expect(body.querySelector('b')?.textContent).toBe('Hi');
    expect(link.getAttribute('rel')).toBe('noopener noreferrer nofollow');
    expect(anchor.hasAttribute('rel')).toBe(false);
  });

  it.each([[''], [null], [undefined]])('gives the empty text for %j', (input) => {
    expect(sanitizeHtml(input)).toBe('');
  });

  it('leaves the shared DOMPurify without its link hook', () => {
    sanitizeHtml('<a href="https://x.io">x</a>');
    expect(DOMPurify.sanitize('<a href="https://x.io">x</a>')).not.toContain('rel=');
  });
});
