// The part of jsdom (a development dependency without bundled types) that the build uses to
// read the host page.
declare module 'jsdom' {
  export class JSDOM {
    constructor(html: string);
    readonly window: { document: Document };
  }
}
