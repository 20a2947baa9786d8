// Paging cost of the development mail service: page 1 of a 100,000-message inbox
// against page 1 of a 100-message inbox, both over HTTP in this run, printed as a ratio.
// Also pages through the whole large inbox and checks every message comes once.
// Run: npx tsx bench/mail-service/paging.ts
import { performance } from 'node:perf_hooks';
import { DEMO_ACCOUNTS } from '../../tools/mail-service/src/fixture';
import { startService, type MailService } from '../../tools/mail-service/src/service';

// SMOKE=1: a smaller mailbox and a few requests, to see the bench run through.
const SMOKE = process.env.SMOKE === '1';
const LARGE = SMOKE ? 2_000 : 100_000;
const SMALL = 100;
const PER_PAGE = 50;
const ROUNDS = SMOKE ? 5 : 200;

async function signIn(service: MailService): Promise<{ token: string; mailboxId: string }> {
  const res = await fetch(`${service.origin}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: DEMO_ACCOUNTS[0].email, password: DEMO_ACCOUNTS[0].password }),
  });
  const body = (await res.json()) as { data: { token: string; mailbox: { _id: string } } };
  return { token: body.data.token, mailboxId: body.data.mailbox._id };
}

async function page(service: MailService, who: { token: string; mailboxId: string }, n: number) {
  const res = await fetch(`${service.origin}/api/mail/mailboxes/${who.mailboxId}/messages?folder=INBOX&page=${n}&perPage=${PER_PAGE}`, {
    headers: { Authorization: `Bearer ${who.token}` },
  });
  return (await res.json()) as { data: { messages: { id: string }[]; pagination: { total: number } } };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function firstPageMs(service: MailService, who: { token: string; mailboxId: string }): Promise<number> {
  for (let i = 0; i < 20; i++) await page(service, who, 1); // warm-up
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    const start = performance.now();
    await page(service, who, 1);
    times.push(performance.now() - start);
  }
  return median(times);
}

const seedStart = performance.now();
const large = await startService({ port: 0, quiet: true, size: LARGE, bulkInbox: true });
const seedLargeMs = performance.now() - seedStart;
const smallStart = performance.now();
const small = await startService({ port: 0, quiet: true, size: SMALL, bulkInbox: true });
const seedSmallMs = performance.now() - smallStart;

try {
  const largeUser = await signIn(large);
  const smallUser = await signIn(small);

  // Interleave the two measurements so drift in the machine hits both alike.
  const largeTimes: number[] = [];
  const smallTimes: number[] = [];
  for (let round = 0; round < 3; round++) {
    smallTimes.push(await firstPageMs(small, smallUser));
    largeTimes.push(await firstPageMs(large, largeUser));
  }
  const ratio = median(largeTimes) / median(smallTimes);

  const walkStart = performance.now();
  const seen = new Set<string>();
  const first = await page(large, largeUser, 1);
  const total = first.data.pagination.total;
  for (let n = 1; n <= Math.ceil(total / PER_PAGE); n++) {
    for (const m of (await page(large, largeUser, n)).data.messages) seen.add(m.id);
  }
  const walkMs = performance.now() - walkStart;
  if (seen.size !== total) throw new Error(`paging lost or repeated messages: ${seen.size} distinct of ${total}`);

  console.log(`mail-service paging (perPage ${PER_PAGE}, median of ${ROUNDS} requests x 3)`);
  console.log(`  seeding ${LARGE} vs ${SMALL} messages: ${(seedLargeMs / seedSmallMs).toFixed(1)}x`);
  console.log(`  page 1 of ${total} inbox messages vs page 1 of ${(await page(small, smallUser, 1)).data.pagination.total}: ${ratio.toFixed(2)}x`);
  console.log(`  walking all ${Math.ceil(total / PER_PAGE)} pages vs one small page 1: ${(walkMs / median(smallTimes)).toFixed(0)}x (every message once)`);
} finally {
  await large.close();
  await small.close();
}
