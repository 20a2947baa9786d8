import { beforeEach, describe, expect, it } from 'vitest';
import { loadWebFont } from './web-font';

// A head that is an inert fragment keeps its links without fetching them: the test checks the link, not the download.
let doc: Document;
const fontLinks = () => [...doc.head.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].map((l) => l.href);

beforeEach(() => {
  doc = document.implementation.createHTMLDocument('');
  const keep = doc.createElement('template');
  Object.defineProperty(doc, 'head', { value: keep.content });
});

describe('loadWebFont', () => {
  it('adds the font service style sheet once, over https', () => {
    loadWebFont('fonts.example', doc);
    loadWebFont('fonts.example', doc);
    expect(fontLinks()).toHaveLength(1);
    const url = new URL(fontLinks()[0]);
    expect([url.protocol, url.host]).toEqual(['https:', 'fonts.example']);
    expect(url.searchParams.get('family')).toContain('Open Sans');
  });

  it('adds nothing without a font host, leaving the fallback stack', () => {
    loadWebFont('', doc);
    expect(fontLinks()).toEqual([]);
  });
});
