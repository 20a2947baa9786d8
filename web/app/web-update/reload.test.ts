import { describe, expect, it } from 'vitest';
import { hardReloadAddress } from './reload';

describe('the hard reload address', () => {
  it.each([
    ['a browser page', 'https://mail.example/webmail?folder=sent', false, 'https://mail.example/webmail?folder=sent&_u=99'],
    ['a page reloaded before', 'https://mail.example/webmail?_u=1&folder=sent', false, 'https://mail.example/webmail?_u=99&folder=sent'],
    ['a page with a fragment', 'https://mail.example/webmail#top', false, 'https://mail.example/webmail?_u=99#top'],
    ['the desktop shell', 'velmora://localhost/webmail?folder=sent', true, '/?_u=99'],
  ])('%s', (_name, href, desktop, expected) => {
    expect(hardReloadAddress(href, 99, desktop)).toBe(expected);
  });
});
