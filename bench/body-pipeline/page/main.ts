// In-engine side of the body pipeline bench: generates the inputs and times the pipeline
// against DOMPurify alone on the same input, round by round.
import DOMPurify from 'dompurify';
import { mailBodySanitizerConfig, renderMailBody } from '@/mail/reader/rendering/sanitizer';
import { chooseMailTheme } from '@/mail/reader/rendering/theme';
import { mailBodyStyles } from '@/mail/reader/rendering/mailBodyStyles';
import { prepareFrameHtml } from '@/mail/reader/rendering/frameHtml';

function newsletter(size: number): string {
  const parts = ['<style>.wrap{width:600px;margin:0 auto}.h{font:bold 20px Arial;color:#111}.cta{background:url(https://cdn.example.com/bg.png)}</style><div class="wrap">'];
  let length = parts[0].length;
  for (let i = 0; length < size; i++) {
    const block =
      `<table width="600" bgcolor="#ffffff" cellpadding="0" style="border-collapse:collapse;background-color:#fafafa"><tr>` +
      `<td style="padding:12px;font-family:Arial,sans-serif;color:#333333;position:relative">` +
      `<a href="https://news.example.com/item/${i}?utm_source=mail&amp;utm_campaign=weekly"><img src="https://cdn.example.com/img/${i}.png" srcset="https://cdn.example.com/img/${i}@2x.png 2x" width="560" style="display:block;border:0" alt="Item ${i}"></a>` +
      `<h2 class="h">Headline number ${i}</h2><p style="line-height:1.5;margin:0 0 12px">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam.</p>` +
      `<table background="https://cdn.example.com/tile.png"><tr><td class="cta" style="background-image:url('https://cdn.example.com/btn.png')"><a href="https://news.example.com/read/${i}" style="color:#ffffff">Read more</a></td></tr></table>` +
      `</td></tr></table>\n`;
    parts.push(block);
    length += block.length;
  }
  parts.push('</div>');
  return parts.join('').slice(0, size);
}

function hostile(size: number): string {
  const pieces = [
    (i: number) => `<img src=x${i} onerror=alert(${i})>`,
    (i: number) => `<a href="java&#x0A;script&colon;alert(${i})" onclick='x()'>t</a>`,
    (i: number) => `<div style="position:fixed;background:u\\72l(//evil.example/${i}.png)">`,
    (i: number) => `<style>:host{display:none}@import "https://evil.example/${i}.css";.c${i}{background:image-set("https://evil.example/${i}.png" 1x)}</style>`,
    (i: number) => `<svg><style><img src="https://evil.example/${i}.png"></style></svg>`,
    (i: number) => `<script>alert(${i})</script><iframe srcdoc="<img src=https://evil.example/${i}>"></iframe>`,
    (i: number) => `<picture><source srcset="https://evil.example/${i}.webp 1x"><img src="cid:${i}"></picture>`,
    (i: number) => `<<<<p title="a>b" <!-- x ${i} <table background=https://evil.example/${i}.png><td>`,
    (i: number) => `<form action=https://evil.example/${i}><input autofocus onfocus=alert(1)><button formaction=javascript:alert(1)>`,
    (i: number) => `</div></span><p><b><i><u>${'<span>'.repeat(8)}text ${i}`,
  ];
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < size - 200 - size / 100; i++) {
    const piece = pieces[i % pieces.length](i);
    parts.push(piece);
    length += piece.length;
  }
  // Functions nested without end, about a hundredth of the input: each must be skipped once.
  const nested = `<style>b{background:${'url("x" '.repeat(Math.floor(size / 800))}</style>`;
  // End inside an open comment, tag and quoted attribute: the worst case for scanners.
  return (parts.join('') + nested + '<style>a{background:url("https://evil.example/x<img src="https://evil.example/y <!-- ').slice(0, size);
}

const baseline = DOMPurify(window);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const collectGarbage = (globalThis as { gc?: () => void }).gc ?? (() => {});

interface Timings<K extends string> {
  /** Median time of each contender. */
  median: Record<K, number>;
  /** Median over rounds of each contender's time against the baseline's in the same round. */
  ratio: Record<K, number>;
  /** Quartile spread of those ratios (upper minus lower quartile), to show how steady they were. */
  spread: Record<K, number>;
}

function quartile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.round((sorted.length - 1) * q))];
}

/**
 * Times each contender once per round, all in the same round, in an order that turns round
 * every round, so drift and load from elsewhere hit all alike; the ratios are taken within
 * each round, which cancels what a loaded machine does to all of them at once.
 */
function timeEach<K extends string>(contenders: Record<K, () => void>, baselineName: NoInfer<K>, rounds: number, warmUps: number): Timings<K> {
  const names = Object.keys(contenders) as K[];
  const runs = Object.fromEntries(names.map((n) => [n, [] as number[]])) as Record<K, number[]>;
  for (let round = -warmUps; round < rounds; round++) {
    const order = round % 2 === 0 ? names : [...names].reverse();
    for (const name of order) {
      collectGarbage(); // each run starts clean instead of paying for the last one's garbage
      const start = performance.now();
      contenders[name]();
      if (round >= 0) runs[name].push(performance.now() - start);
    }
  }
  const result = { median: {}, ratio: {}, spread: {} } as Timings<K>;
  for (const name of names) {
    result.median[name] = median(runs[name]);
    const ratios = runs[name].map((t, i) => t / runs[baselineName][i]).sort((a, b) => a - b);
    result.ratio[name] = median(ratios);
    result.spread[name] = quartile(ratios, 0.75) - quartile(ratios, 0.25);
  }
  return result;
}

const bench = {
  run(kind: 'newsletter' | 'hostile', size: number, rounds: number, warmUps: number) {
    const html = kind === 'newsletter' ? newsletter(size) : hostile(size);
    const timings = timeEach(
      {
        purify: () => baseline.sanitize(html, mailBodySanitizerConfig),
        inline: () => {
          mailBodyStyles(chooseMailTheme(html, true));
          renderMailBody(html, false);
        },
        frame: () => prepareFrameHtml(html, false, true),
      },
      'purify',
      rounds,
      warmUps,
    );
    return { bytes: html.length, ...timings };
  },
};

declare global {
  interface Window {
    bench: typeof bench;
  }
}
window.bench = bench;
