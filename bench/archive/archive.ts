// The local archive saving a mailbox's messages through its file interface (a folder held in
// memory, so the archive's own work is what is measured): the cost per saved message at 100,000
// messages against the cost per message at 1,000, in the same run. Prints the ratio (target: at
// most 1.5, that is, linear; an index read and rewritten whole for every message is quadratic).
// Run: npx tsx bench/archive/archive.ts   (SMOKE=1: 200 against 2,000 messages, one round, no target)
import { performance } from 'node:perf_hooks';
import type { MailMessage } from '../../web/data/offline/types';
import { createDesktopArchive } from '../../web/data/archive/desktop-archive';
import { createMemoryFs } from '../../web/data/archive/test-fixture';

const SMOKE = process.env.SMOKE === '1';
const SMALL = SMOKE ? 200 : 1_000;
const LARGE = SMOKE ? 2_000 : 100_000;
const TARGET = 1.5;
// The small run is repeated for a steady median; the large one is long enough to be steady alone.
const SMALL_ROUNDS = SMOKE ? 1 : 5;
const RAW = new TextEncoder().encode(`From: a@example.com\r\nSubject: x\r\n\r\n${'body '.repeat(200)}\r\n`);
const FOLDERS = ['inbox', 'sent', 'archive', 'drafts', 'trash', 'spam'];

function message(i: number): MailMessage {
  // Maildir-style ids, spread over folders and six years, a few per second.
  return {
    _id: `${1_600_000_000 + i}.m${i}.velmora:2,${i % 3 === 0 ? 'S' : ''}`,
    folder: FOLDERS[i % FOLDERS.length],
    receivedAt: new Date(Date.UTC(2020, 0, 1) + i * 1_700_000).toISOString(),
  } as MailMessage;
}

/** Milliseconds per message to save `count` messages into an empty archive. */
async function perMessage(count: number): Promise<number> {
  const fs = createMemoryFs();
  const archive = createDesktopArchive({
    fs,
    accountAddress: 'me@example.com',
    settings: () => ({ enabled: true, folderPath: '/home/u/Mail' }),
  });
  const started = performance.now();
  for (let i = 0; i < count; i++) {
    const outcome = await archive.saveMessage(message(i), { html: '', text: '' }, RAW);
    if (outcome !== 'saved') throw new Error(`message ${i} was not saved: ${outcome} ${archive.lastError.value}`);
  }
  await archive.flush();
  const elapsed = performance.now() - started;
  const index = JSON.parse(fs.text('/home/u/Mail/me@example.com/velmora-index.json')) as { files: Record<string, string> };
  if (Object.keys(index.files).length !== count) throw new Error('the index does not list every message');
  return elapsed / count;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

async function main(): Promise<void> {
  await perMessage(SMALL); // warm-up
  const small: number[] = [];
  for (let round = 0; round < SMALL_ROUNDS; round++) small.push(await perMessage(SMALL));
  const large = await perMessage(LARGE);
  const ratio = large / median(small);
  console.log(`archive save: ${median(small).toFixed(4)} ms per message at ${SMALL.toLocaleString('en')}, ${large.toFixed(4)} ms at ${LARGE.toLocaleString('en')}`);
  const sizes = `${LARGE.toLocaleString('en')} / ${SMALL.toLocaleString('en')}`;
  console.log(`archive save cost ratio (${sizes}): ${ratio.toFixed(2)}${SMOKE ? '' : ` (target <= ${TARGET})`}`);
  if (!SMOKE) process.exitCode = ratio <= TARGET ? 0 : 1;
}

void main();
