// Grouping a folder into conversation rows against sorting the same messages by date, measured
// in the same run. Prints grouping / sort for 10,000 and 100,000 messages (target: at most 3),
// with and without Sent companions joining.
// Run: npx tsx bench/grouping/grouping.ts
import { performance } from 'node:perf_hooks';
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

function medianMs(runs: number, work: () => unknown): number {
  const times: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

for (const size of [10_000, 100_000]) {
  const inbox = folder(size, 'inbox', size);
  const companions = folder(Math.floor(size / 5), 'sent', size + 1);
  const runs = size > 50_000 ? 7 : 21;
  // Warm both paths before timing.
  for (let warm = 0; warm < 3; warm += 1) {
    groupConversations(sortNewestFirst(inbox), { threading: true, folder: 'inbox', companions });
  }
  const sorted = sortNewestFirst(inbox);
  const sortMs = medianMs(runs, () => sortNewestFirst(inbox));
  const groupMs = medianMs(runs, () => groupConversations(sorted, { threading: true, folder: 'inbox' }));
  const withCompanionsMs = medianMs(runs, () => groupConversations(sorted, { threading: true, folder: 'inbox', companions }));
  const rows = groupConversations(sorted, { threading: true, folder: 'inbox' }).length;
  console.log(`${size.toLocaleString('en')} messages (${rows.toLocaleString('en')} rows):`);
  console.log(`  grouping / sort by date                 ${(groupMs / sortMs).toFixed(2)} (target <= 3)`);
  console.log(`  grouping with companions / sort by date ${(withCompanionsMs / sortMs).toFixed(2)} (target <= 3)`);
}
