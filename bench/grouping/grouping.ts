// Grouping a folder into conversation rows against sorting the same messages by date, measured
// in the same run. Prints grouping / sort for 10,000 and 100,000 messages (target: at most 3),
// with and without Sent companions joining. The three are timed one after the other in every
// round, each on a clean heap, so load on the machine meets all three alike; the ratios are medians of the rounds'
// ratios, with their spread.
// Run: npx tsx bench/grouping/grouping.ts   (SMOKE=1: a small folder, a few rounds, no target)
import { performance } from 'node:perf_hooks';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import type { MailMessage } from '../../web/data/offline/types';
import { groupConversations, sortNewestFirst } from '../../web/mail/workspace/grouping';

const PREFIXES = ['', 'Re: ', 'RE: ', 'Fwd: ', 'AW: ', 'Re: Re: ', 'Antw: '];
const PEOPLE = Array.from({ length: 400 }, (_, index) => `person${index}@example.com`);

// A fixed generator so every run groups the same folder.
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function folder(size: number, folderName: string, seed: number): MailMessage[] {
  const next = random(seed);
  const start = Date.UTC(2025, 0, 1);
  return Array.from({ length: size }, (_, index) => {
    // About three messages per conversation.
    const topic = Math.floor(next() * (size / 3));
    const other = PEOPLE[topic % PEOPLE.length];
    const outgoing = next() < 0.5;
    const at = new Date(start + Math.floor(next() * 365 * 86_400_000)).toISOString();
    return {
      _id: `${folderName}-${index}`,
      mailboxId: 'bench',
      folder: folderName,
      messageId: `<${folderName}-${index}@bench>`,
      fromAddress: outgoing ? 'me@example.com' : other,
      fromName: outgoing ? 'Me' : `Person ${topic % PEOPLE.length}`,
      toAddresses: [outgoing ? other : 'me@example.com'],
      subject: `${PREFIXES[Math.floor(next() * PREFIXES.length)]}Topic number ${topic}`,
      preview: '',
      hasAttachments: next() < 0.1,
      labelSlugs: [],
      isImportant: false,
      attachmentCount: 0,
      sizeBytes: 2000,
      isRead: next() < 0.7,
      isStarred: false,
      isSpam: false,
      inReplyTo: '',
      isDraft: false,
      hasDraft: false,
      receivedAt: at,
      createdAt: at,
    };
  });
}

const SMOKE = process.env.SMOKE === '1';
const TARGET = 3;

setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc') as () => void;

/** Each timing starts on a clean heap, so none pays for the garbage of the one before. */
function timed(work: () => unknown): number {
  collectGarbage();
  const started = performance.now();
  work();
  return performance.now() - started;
}

const median = (values: number[]) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
const spread = (values: number[]) => `${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)}`;

for (const size of SMOKE ? [1_000] : [10_000, 100_000]) {
  // Records as the offline store hands them out: parsed, not built in code.
  const inbox = JSON.parse(JSON.stringify(folder(size, 'inbox', size))) as MailMessage[];
  const companions = JSON.parse(JSON.stringify(folder(Math.floor(size / 5), 'sent', size + 1))) as MailMessage[];
  const rounds = SMOKE ? 3 : size > 50_000 ? 9 : 31;
  // Warm both paths before timing.
  for (let warm = 0; warm < 3; warm += 1) {
    groupConversations(sortNewestFirst(inbox), { threading: true, folder: 'inbox', companions });
  }
  const sorted = sortNewestFirst(inbox);
  const plain: number[] = [];
  const joined: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const sortMs = timed(() => sortNewestFirst(inbox));
    plain.push(timed(() => groupConversations(sorted, { threading: true, folder: 'inbox' })) / sortMs);
    joined.push(timed(() => groupConversations(sorted, { threading: true, folder: 'inbox', companions })) / sortMs);
  }
  const rows = groupConversations(sorted, { threading: true, folder: 'inbox' }).length;
  const verdict = (ratio: number) => (SMOKE ? '' : `  target <= ${TARGET}: ${ratio <= TARGET ? 'met' : 'NOT met'}`);
  console.log(`${size.toLocaleString('en')} messages (${rows.toLocaleString('en')} rows), ${rounds} rounds:`);
  console.log(`  grouping / sort by date                 ${median(plain).toFixed(2)} (${spread(plain)})${verdict(median(plain))}`);
  console.log(`  grouping with companions / sort by date ${median(joined).toFixed(2)} (${spread(joined)})${verdict(median(joined))}`);
}
