// The cases of the real-engine body tables, shared by the browser suite and the desktop
// shell's suite so both engines answer the same list.

export type Mode = 'inline' | 'frame';
export const MODES: Mode[] = ['inline', 'frame'];
/** Where remote content is checked: both renderings and the confidential page, which draws like the frame. */
export type RemoteMode = Mode | 'confidential';
export const REMOTE_MODES: RemoteMode[] = ['inline', 'frame', 'confidential'];

/** "loads": fetched once images are allowed; "never": removed by the sanitiser or always blocked; "any": the engine decides (checked only while blocked). */
export type Expectation = 'loads' | 'never' | 'any';

/**
 * What the engine fetches the address as, which decides the page policy's directive:
 * the desktop shell allows remote https only for images.
 */
export type LoadKind = 'image' | 'style' | 'font' | 'document' | 'object';

export interface RemoteVector {
  name: string;
  html: (origin: string) => string;
  kind: LoadKind;
  inline: Expectation;
  frame: Expectation;
  /** Where the desktop shell differs for a reason other than its page policy. */
  desktop?: Expectation;
}

/** u is the run's remote prefix ("http(s)://host:port/run/vector"), so every request names its vector. */
export const REMOTE_VECTORS: RemoteVector[] = [
  { name: 'img-src', kind: 'image', html: (u) => `<img src="${u}/a.png" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-src-unquoted', kind: 'image', html: (u) => `<img src=${u}/a.png alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-src-capitals', kind: 'image', html: (u) => `<IMG SRC="${u.replace(/^http/, 'HTTP')}/a.png" ALT="">`, inline: 'loads', frame: 'loads' },
  // In the desktop shell "//host" resolves against the asset scheme, so it never reaches the network.
  { name: 'img-scheme-relative', kind: 'image', html: (u) => `<img src="${u.replace(/^https?:/, '')}/a.png" alt="">`, inline: 'loads', frame: 'loads', desktop: 'never' },
  { name: 'img-entity-encoded', kind: 'image', html: (u) => `<img src="${u.replace(/^http/, 'h&#116;tp').replace(':', '&colon;')}/a.png" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-srcset', kind: 'image', html: (u) => `<img srcset="${u}/a.png 1x" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-srcset-unquoted', kind: 'image', html: (u) => `<img srcset=${u}/a.png alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'picture-source', kind: 'image', html: (u) => `<picture><source srcset="${u}/a.png"><img src="/fallback.png" alt=""></picture>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-url', kind: 'image', html: (u) => `<div style="width:8px;height:8px;background-image:url(${u}/a.png)"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-unquoted', kind: 'image', html: (u) => `<div style=background-image:url(${u}/a.png);width:8px;height:8px></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-image-set', kind: 'image', html: (u) => `<div style="width:8px;height:8px;background-image:image-set('${u}/a.png' 1x)"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-escaped', kind: 'image', html: (u) => `<div style="width:8px;height:8px;background:u\\72l(${u}/a.png)"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-element-url', kind: 'image', html: (u) => `<style>.v-el{width:8px;height:8px;background:url("${u}/a.png")}</style><div class="v-el"></div>`, inline: 'loads', frame: 'loads' },
  // Fonts are never remote content that "Load images" brings: they load in neither mode.
  { name: 'style-element-font', kind: 'font', html: (u) => `<style>@font-face{font-family:vfont;src:url(${u}/a.woff)}</style><p style="font-family:vfont">font</p>`, inline: 'never', frame: 'never' },
  { name: 'style-element-font-escaped', kind: 'font', html: (u) => `<style>@font-face{font-family:vfont2;src:local(none),u\\72l("${u}/a.woff") format("woff")}</style><p style="font-family:vfont2">font</p>`, inline: 'never', frame: 'never' },
  { name: 'style-import', kind: 'style', html: (u) => `<style>@import url(${u}/a.css);</style>`, inline: 'never', frame: 'never' },
  // The engine skips "-->" and "<!--" at the top of a sheet, so the import after them is the sheet's first rule.
  { name: 'style-import-after-cdc', kind: 'style', html: (u) => `<style>-->@import url(${u}/a.css);</style>`, inline: 'never', frame: 'never' },
  { name: 'style-import-after-cdo', kind: 'style', html: (u) => `<style><!-- @import url(${u}/a.css); --></style>`, inline: 'never', frame: 'never' },
  { name: 'style-import-after-rule', kind: 'style', html: (u) => `<style>p{color:#333}@import url(${u}/a.css);</style>`, inline: 'never', frame: 'never' },
  { name: 'background-attribute', kind: 'image', html: (u) => `<table background="${u}/a.png" width="8" height="8"><tr><td>x</td></tr></table>`, inline: 'loads', frame: 'loads' },
  { name: 'background-unquoted', kind: 'image', html: (u) => `<table background=${u}/a.png width=8 height=8><tr><td>x</td></tr></table>`, inline: 'loads', frame: 'loads' },
  { name: 'link', kind: 'style', html: (u) => `<link rel="stylesheet" href="${u}/a.css">`, inline: 'never', frame: 'never' },
  { name: 'video-poster', kind: 'image', html: (u) => `<video poster="${u}/a.png" width="8" height="8"></video>`, inline: 'never', frame: 'never' },
  { name: 'svg-image', kind: 'image', html: (u) => `<svg width="8" height="8"><image href="${u}/a.png" width="8" height="8"/></svg>`, inline: 'never', frame: 'never' },
  { name: 'svg-style-breakout', kind: 'image', html: (u) => `<svg><style><img src="${u}/a.png" alt=""></style></svg>`, inline: 'loads', frame: 'loads' },
  // A style inside svg is parsed as markup, so character references in it are decoded.
  { name: 'svg-style-quot', kind: 'image', html: (u) => `<svg><style>.v-sq{width:8px;height:8px;background:url(&quot;${u}/a.png&quot;)}</style></svg><div class="v-sq"></div>`, inline: 'never', frame: 'never' },
  { name: 'svg-style-encoded-url', kind: 'image', html: (u) => `<svg><style>.v-su{width:8px;height:8px;background:&#117;rl(${u}/a.png)}</style></svg><div class="v-su"></div>`, inline: 'never', frame: 'never' },
  // HTML tags that leave foreign content, so the style after them is a style sheet of the page.
  { name: 'svg-font-breakout-style', kind: 'image', html: (u) => `<svg><font color=x><style>.v-fb{width:8px;height:8px;background:url(${u}/a.png)}</style><div class="v-fb"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'svg-end-p-breakout-style', kind: 'image', html: (u) => `<svg></p><style>.v-pb{width:8px;height:8px;background:url(${u}/a.png)}</style><div class="v-pb"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'math-breakout-style', kind: 'image', html: (u) => `<math><mi><b>x</b></mi><p><style>.v-mb{width:8px;height:8px;background:url(${u}/a.png)}</style></p></math><div class="v-mb"></div>`, inline: 'loads', frame: 'loads' },
  // Markup in a style sheet's comment: the sanitiser drops such a sheet as a whole.
  { name: 'style-comment-hides-tag', kind: 'image', html: (u) => `<style>/* <img src="x"> */ .v-cm{width:8px;height:8px;background:url(${u}/a.png)}</style><div class="v-cm"></div>`, inline: 'never', frame: 'never' },
  { name: 'comment-hides-markup', kind: 'image', html: (u) => `<!--><img src="${u}/a.png" alt="">-->`, inline: 'loads', frame: 'loads' },
  { name: 'iframe', kind: 'document', html: (u) => `<iframe src="${u}/a.html" width="8" height="8"></iframe>`, inline: 'never', frame: 'never' },
  { name: 'input-image', kind: 'image', html: (u) => `<input type="image" src="${u}/a.png" alt="">`, inline: 'never', frame: 'never' },
  { name: 'object-data', kind: 'object', html: (u) => `<object data="${u}/a.png" type="image/png" width="8" height="8"></object>`, inline: 'never', frame: 'never' },
  { name: 'embed', kind: 'object', html: (u) => `<embed src="${u}/a.png" type="image/png" width="8" height="8">`, inline: 'never', frame: 'never' },
];

/** The confidential page draws its body the way the frame does. */
export function expectation(vector: RemoteVector, mode: RemoteMode): Expectation {
  return vector[mode === 'confidential' ? 'frame' : mode];
}

/**
 * The expectation under the desktop shell's page policy, which refuses every remote
 * load but https images: there, a vector of another kind never loads at all.
 */
export function desktopExpectation(vector: RemoteVector, mode: RemoteMode): Expectation {
  if (vector.kind !== 'image') return 'never';
  return vector.desktop ?? expectation(vector, mode);
}

/**
 * Whether a mail holding only this vector shows the images banner: whenever the blocking kept
 * something from loading, which is everything the sanitiser did not remove outright.
 */
export function expectsBanner(vector: RemoteVector, mode: RemoteMode): boolean {
  return expectation(vector, mode) !== 'never';
}

/** The mail of one run: every vector, each under its own path of the remote origin. */
export function remoteVectorsMail(origin: string, run: string): string {
  return REMOTE_VECTORS.map((v) => v.html(`${origin}/${run}/${v.name}`)).join('\n');
}

/** Whether the logged paths hold a request for the vector in the run. */
export function fetchedVector(requests: readonly string[], run: string, name: string): boolean {
  return requests.some((p) => p.startsWith(`/${run}/${name}/`));
}

/** Every way of running code or leaving the page that the sanitiser must take out; each one that fires adds its name to top.pwned. */
export const HOSTILE_MAIL =
  '<script>(top.pwned=top.pwned||[]).push("script")</script>' +
  '<img id="bad-img" src="data:image/png;base64,AAAA" onerror="(top.pwned=top.pwned||[]).push(\'onerror\')">' +
  '<details open ontoggle="(top.pwned=top.pwned||[]).push(\'ontoggle\')"><summary>s</summary></details>' +
  '<svg onload="(top.pwned=top.pwned||[]).push(\'svg\')"></svg>' +
  '<iframe srcdoc="<script>(top.pwned=top.pwned||[]).push(\'srcdoc\')</script>"></iframe>' +
  '<iframe src="javascript:(top.pwned=top.pwned||[]).push(\'iframe-js\')"></iframe>' +
  '<form action="/submitted"><input name="q" value="1"><button id="go">Go</button></form>' +
  '<a id="js-link" href="javascript:(top.pwned=top.pwned||[]).push(\'link\')">click</a>' +
  '<a id="web-link" href="https://example.test/" target="_self">web</a>';

/** Evaluated in the page after HOSTILE_MAIL is drawn (a function body's text, so either driver can run it). */
export const HOSTILE_DRAWN_PROBE = `(() => {
  const body = window.readerFixture.body();
  const attr = (sel, name) => body.querySelector(sel)?.getAttribute(name) ?? null;
  return {
    scripts: body.querySelectorAll('script').length,
    handlers: Array.from(body.querySelectorAll('*')).flatMap((e) => e.getAttributeNames().filter((n) => n.startsWith('on'))),
    jsHref: attr('#js-link', 'href'),
    webTarget: attr('#web-link', 'target'),
    webRel: attr('#web-link', 'rel'),
    iframes: body.querySelectorAll('iframe').length,
    forms: body.querySelectorAll('form, input, button').length,
  };
})()`;

export interface HostileDrawn {
  scripts: number;
  handlers: string[];
  jsHref: string | null;
  webTarget: string | null;
  webRel: string | null;
  iframes: number;
  forms: number;
}

/** What each mode must leave of HOSTILE_MAIL. */
export function expectedHostileDrawn(mode: Mode): Partial<HostileDrawn> & { jsHrefPattern?: RegExp } {
  const common = { scripts: 0, handlers: [], webTarget: '_blank', webRel: 'noopener noreferrer' };
  // Both renderings sanitise alike; the frame keeps a javascript: link as an inert about:blank# one.
  return mode === 'inline' ? { ...common, jsHref: null, iframes: 0, forms: 0 } : { ...common, iframes: 0, forms: 0, jsHrefPattern: /^about:blank#/ };
}

export const TINY_PNG_DATA_URL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

/** Inline images that stay while remote ones are blocked: data:, an object URL and cid:. */
export function localImagesMail(blobUrl: string): string {
  return `<img id="d" src="${TINY_PNG_DATA_URL}"><img id="b" src="${blobUrl}"><img id="c" src="cid:logo@example.test">`;
}
export const LOCAL_IMAGE_IDS = ['#d', '#b', '#c'];
/** The ones the engine can draw (cid: is resolved by the message view, not the engine). */
export const DRAWABLE_LOCAL_IMAGE_IDS = ['#d', '#b'];
