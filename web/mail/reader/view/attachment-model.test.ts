import { describe, expect, it } from 'vitest';
import type { MailAttachment } from '@/data/offline';
import { formatSize, isImageAttachment, isPdfAttachment, listedAttachments, sizeLabel, substituteCidImages } from './attachment-model';

describe('sizes', () => {
  it.each([
    [0, ''],
    [-5, ''],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [5_347_737, '5.1 MB'],
  ])('%i bytes read %j', (size, text) => {
    expect(formatSize(size)).toBe(text);
  });

  it.each([
    [1536, '1,5 KB'],
    [1_048_575, '1024,0 KB'],
    [5_347_737, '5,1 MB'],
  ])('%i bytes read %j in German', (size, text) => {
    expect(formatSize(size, 'de')).toBe(text);
  });

  it('falls back to the subtype without a size', () => {
    expect(sizeLabel({ size: 0, contentType: 'application/pdf' })).toBe('pdf');
  });
});

describe('kinds', () => {
  it.each([
    [{ contentType: 'IMAGE/PNG', filename: 'x' }, true, false],
    [{ contentType: 'application/octet-stream', filename: 'photo.HEIC' }, true, false],
    [{ contentType: 'application/pdf', filename: 'x' }, false, true],
    [{ contentType: 'text/html', filename: 'x.pdf' }, false, true],
    [{ contentType: 'text/plain', filename: 'notes.txt' }, false, false],
  ])('%j image %s pdf %s', (attachment, image, pdf) => {
    expect(isImageAttachment(attachment)).toBe(image);
    expect(isPdfAttachment(attachment)).toBe(pdf);
  });
});

const part = (over: Partial<MailAttachment>): MailAttachment => ({ blobId: 'b', filename: 'f', contentType: 'image/png', size: 10, ...over });

describe('inline images', () => {
  const html = `<p>x</p><img alt=a src="cid:logo@x.test"><IMG SRC='CID:Other'><img src="https://remote.test/a.png">`;

  it('leaves an inline part the HTML shows out of the cards, whatever the brackets and case of its id', () => {
    const message = {
      _id: 'm1',
      bodyHtml: html,
      attachments: [
        part({ blobId: 'logo', disposition: 'inline', contentId: '<LOGO@X.TEST>' }),
        part({ blobId: 'unused', disposition: 'inline', contentId: '<nowhere>' }),
        part({ blobId: 'file', filename: 'report.pdf' }),
        part({ blobId: '' }),
      ],
    };
    expect(listedAttachments(message).map((a) => [a.blobId, a.messageId])).toEqual([
      ['unused', 'm1'],
      ['file', 'm1'],
    ]);
  });

  it('substitutes resolved sources with their quotes and keeps unresolved ones', () => {
    const out = substituteCidImages(html, new Map([['other', 'blob:o']]));
    expect(out).toBe(`<p>x</p><img alt=a src="cid:logo@x.test"><IMG SRC='blob:o'><img src="https://remote.test/a.png">`);
  });

  it('rewrites only image sources, not text that looks like one', () => {
    const text = `<p>write src="cid:logo" in your mail</p><img src="cid:logo">`;
    expect(substituteCidImages(text, new Map([['logo', 'blob:l']]))).toBe(`<p>write src="cid:logo" in your mail</p><img src="blob:l">`);
  });
});
