// The seeded start state: the same accounts, folders and mail on every start.
import { Mailbox } from './mailbox';
import { buildMessage, escapeHtml, newUid, storeBlob } from './messages';
import type { AttachmentRef, Label, StoredMessage } from './model';
import { Prng } from './prng';
import { samplePdf, samplePng, sampleInvitation } from './samples';
import type { ServiceState } from './state';

/** All fixture mail is dated before this moment. */
export const FIXTURE_BASE_DATE = Date.UTC(2026, 2, 2, 9, 0, 0);

export const DEMO_ACCOUNTS = [
  { email: 'demo@velmora.test', password: 'velmora-demo-2026', displayName: 'Dana Demo' },
  { email: 'alex@velmora.test', password: 'velmora-alex-2026', displayName: 'Alex Morgan' },
  { email: 'team@velmora.test', password: 'velmora-team-2026', displayName: 'Velmora Team' },
] as const;

export const CUSTOM_FOLDERS = ['Projects', 'Client Work'] as const;

export interface FixtureOptions {
  seed: number;
  /** Messages in the demo mailbox (a few hundred by default; 100,000 for benchmarks). */
  size: number;
  /** All demo mail in the inbox, one message per conversation; the default above 5,000 messages. */
  bulkInbox?: boolean;
}

const PEOPLE = [
  ['Mira Lindqvist', 'mira@northwind.example'],
  ['Jonas Berg', 'jonas.berg@fabrikam.example'],
  ['Priya Natarajan', 'priya@contoso.example'],
  ['Lukas Hoffmann', 'lukas.hoffmann@example.de'],
  ['Sofia Marques', 'sofia@tailspin.example'],
  ['Omar Haddad', 'omar.haddad@adatum.example'],
  ['Emma Clarke', 'emma.clarke@litware.example'],
  ['Kenji Watanabe', 'kenji@wingtip.example'],
  ['Chloé Martin', 'chloe.martin@example.fr'],
  ['Noah Fischer', 'noah@proseware.example'],
] as const;

const TOPICS = [
  'Quarterly planning', 'Invoice 2026-0142', 'Design review notes', 'Team offsite in Lisbon', 'Server migration window',
  'Contract renewal', 'Welcome aboard', 'Budget figures for Q2', 'Release checklist', 'Customer feedback summary',
  'Lunch on Friday?', 'Travel booking confirmation', 'Interview schedule', 'Security audit findings', 'Newsletter draft',
] as const;

const SENTENCES = [
  'Thanks for the quick turnaround on this.',
  'I have attached the latest version for your review.',
  'Could we move the call to Thursday afternoon?',
  'The numbers look good, but the forecast needs another pass.',
  'Let me know if anything is unclear.',
  'We agreed to ship the first milestone by the end of the month.',
  'Please confirm the meeting room and the guest list.',
  'I spoke with the vendor and they can deliver next week.',
  'Here is a short summary of where we stand.',
  'The staging environment is ready for testing.',
] as const;

const LABELS: { slug: string; displayName: string; bg: string; system?: boolean }[] = [
  { slug: 'important', displayName: 'Important', bg: '#d93025', system: true },
  { slug: 'work', displayName: 'Work', bg: '#1a73e8' },
  { slug: 'personal', displayName: 'Personal', bg: '#34a853' },
  { slug: 'finance', displayName: 'Finance', bg: '#f9ab00' },
  { slug: 'travel', displayName: 'Travel', bg: '#a142f4' },
];

export function seedState(state: ServiceState, opts: FixtureOptions): void {
  const rng = new Prng(opts.seed);
  const mailboxes = DEMO_ACCOUNTS.map((acc, i) => {
    const userId = `u${String(i + 1).padStart(4, '0')}`;
    const mailboxId = `mbx${String(i + 1).padStart(4, '0')}`;
    state.users.set(userId, { id: userId, email: acc.email, password: acc.password, displayName: acc.displayName, mailboxId });
    const mb = new Mailbox(mailboxId, acc.email, acc.displayName, 'dom0001');
    state.mailboxes.set(mailboxId, mb);
    seedResources(state, mb, i);
    return mb;
  });
  const [demo, alex, team] = mailboxes;
  // The team mailbox is delegated to the demo user.
  team.delegates.push({
    _id: 'dlg0001', mailboxId: team.id, delegateEmail: demo.address, status: 'active',
    permissions: { read: true, send: true, delete: true, manageLabels: false }, createdAt: new Date(FIXTURE_BASE_DATE - 40 * 86_400_000).toISOString(),
  });
  seedMail(state, demo, rng, opts.size, opts.bulkInbox ?? opts.size > 5000);
  if (!(opts.bulkInbox ?? opts.size > 5000)) seedRenderingSamples(state, demo);
  seedMail(state, alex, rng, 60, false);
  seedMail(state, team, rng, 40, false);
}

function seedResources(state: ServiceState, mb: Mailbox, index: number): void {
  for (const name of CUSTOM_FOLDERS) mb.folders.set(name, { name, messages: [] });
  mb.labels = LABELS.map((l, i): Label => ({
    _id: `${mb.id}-lbl${i + 1}`, slug: l.slug, displayName: l.displayName, color: { bg: l.bg, fg: '#ffffff' },
    parentSlug: null, visibility: 'show', showInMessageList: true, showInImap: true, sortOrder: i, ...(l.system ? { system: true } : {}),
  }));
  mb.contacts = PEOPLE.slice(0, 8).map(([name, email], i) => {
    const [firstName, lastName] = name.split(' ');
    return { _id: `${mb.id}-ct${i + 1}`, mailboxId: mb.id, firstName, lastName, email, company: email.split('@')[1].split('.')[0], phone: `+49 30 5550${100 + i}` };
  });
  mb.calendars = [
    { id: `${mb.id}-cal-personal`, name: 'Personal', color: '#4285f4', isDefault: true },
    { id: `${mb.id}-cal-work`, name: 'Work', color: '#34a853', isDefault: false },
  ];
  const day = (n: number) => new Date(FIXTURE_BASE_DATE + n * 86_400_000).toISOString().slice(0, 10);
  mb.events = [
    { id: `${mb.id}-ev1`, calendarId: mb.calendars[1].id, title: 'Standup', description: 'Daily sync', start: `${day(0)}T09:30:00`, duration: 'PT15M', isAllDay: false, location: 'Room 2', participants: [{ name: 'Mira Lindqvist', email: PEOPLE[0][1] }], timeZone: 'Europe/Berlin' },
    { id: `${mb.id}-ev2`, calendarId: mb.calendars[1].id, title: 'Design review', description: '', start: `${day(1)}T14:00:00`, duration: 'PT1H', isAllDay: false, location: 'Video call', participants: [], timeZone: 'Europe/Berlin' },
    { id: `${mb.id}-ev3`, calendarId: mb.calendars[0].id, title: 'Holiday', description: '', start: day(5), duration: 'P2D', isAllDay: true, location: '', participants: [], timeZone: 'Europe/Berlin' },
    { id: `${mb.id}-ev4`, calendarId: mb.calendars[0].id, title: 'Dentist', description: 'Bring the insurance card', start: `${day(-3)}T08:00:00`, duration: 'PT45M', isAllDay: false, location: 'Praxis Mitte', participants: [], timeZone: 'Europe/Berlin' },
  ];
  mb.filters = [
    { _id: `${mb.id}-flt1`, conditions: [{ field: 'from', operator: 'contains', value: 'newsletter' }], actions: [{ type: 'move', value: 'Archive' }] },
    { _id: `${mb.id}-flt2`, field: 'subject', operator: 'contains', value: 'Invoice', action: 'label', actionValue: 'finance' },
  ];
  mb.blocks = [
    { _id: `${mb.id}-blk1`, blockType: 'email', value: 'spammer@junkmail.example' },
    { _id: `${mb.id}-blk2`, blockType: 'domain', value: 'adverts.example' },
  ];
  mb.identities = [
    { id: `${mb.id}-id1`, email: mb.address, name: mb.displayName, isPrimary: true },
    ...(index === 0 ? [{ id: `${mb.id}-id2`, email: 'dana.support@velmora.test', name: 'Dana (Support)', isPrimary: false }] : []),
  ];
  mb.templates = [
    { id: `${mb.id}-tpl1`, name: 'Meeting follow-up', subject: 'Follow-up: our meeting', html: '<p>Thanks for your time today. Here are the next steps:</p><ul><li></li></ul>' },
    { id: `${mb.id}-tpl2`, name: 'Out of office', subject: 'Out of office', html: '<p>I am away until Monday and will reply when I am back.</p>' },
  ];
  mb.aliases = [
    { _id: `${mb.id}-al1`, localPart: `shop.${index}x7k2`, domainPart: 'velmora.test', label: 'Online shop', active: true, receivedCount: 12, applyLabelSlug: '', moveToFolder: '' },
  ];
  mb.sieve = 'require ["fileinto"];\nif header :contains "subject" "[newsletter]" {\n  fileinto "Archive";\n}\n';
  mb.signature = `<p>--<br>${escapeHtml(mb.displayName)}</p>`;
  mb.settings = {
    language: 'en', undoSendSeconds: 10, conversationView: true, readingPane: 'right', density: 'default',
    signatures: [
      {
        id: 'sig-1', name: 'Default', html: `<p>Best regards,<br>${escapeHtml(mb.displayName)}</p>`,
        isDefaultNew: true, isDefaultReply: true, insertBeforeQuote: true,
      },
    ],
  };
}

function pick2(rng: Prng): [string, string] {
  const p = rng.pick(PEOPLE);
  return [p[0], p[1]];
}

function body(rng: Prng, greeting: string, signer: string): { text: string; html: string; plainOnly: boolean } {
  const sentences = Array.from({ length: rng.int(2, 4) }, () => rng.pick(SENTENCES));
  const text = `${greeting},\n\n${sentences.join(' ')}\n\nBest,\n${signer}`;
  // About one message in five is plain text only.
  if (rng.chance(0.2)) return { text, html: '', plainOnly: true };
  const html = `<p>${escapeHtml(greeting)},</p><p>${sentences.map(escapeHtml).join(' ')}</p><p>Best,<br><strong>${escapeHtml(signer)}</strong></p>`;
  return { text, html, plainOnly: false };
}

function attachmentsFor(state: ServiceState, mb: Mailbox, kind: number, topic: string, date: number, from: [string, string]): AttachmentRef[] {
  const id = state.newId('blob');
  if (kind === 0) {
    return [storeBlob(state.blobs, id, { mailboxId: mb.id, filename: 'photo.png', contentType: 'image/png', bytes: samplePng(26, 115, 232) })];
  }
  if (kind === 1) {
    return [storeBlob(state.blobs, id, { mailboxId: mb.id, filename: `${topic.replace(/[^A-Za-z0-9]+/g, '-')}.pdf`, contentType: 'application/pdf', bytes: samplePdf(topic) })];
  }
  const invite = sampleInvitation({
    uid: `${id}@velmora.test`, summary: topic, start: date + 3 * 86_400_000, minutes: 60, location: 'Meeting room 4',
    organizer: { name: from[0], email: from[1] }, attendee: { name: mb.displayName, email: mb.address }, stamp: date,
  });
  return [storeBlob(state.blobs, id, { mailboxId: mb.id, filename: 'invite.ics', contentType: 'text/calendar', bytes: invite })];
}

/** Fills a mailbox with conversations: each thread alternates between the inbox and Sent. */
function seedMail(state: ServiceState, mb: Mailbox, rng: Prng, count: number, bulk: boolean): void {
  // Spread the mail back from the base date: minutes apart in a bulk inbox, hours otherwise.
  const step = bulk ? 5 * 60_000 : 3 * 3_600_000;
  let made = 0;
  let cursor = FIXTURE_BASE_DATE - 10 * 60_000;
  while (made < count) {
    const from = pick2(rng);
    const topic = rng.pick(TOPICS);
    const threadLength = bulk ? 1 : Math.min(count - made, rng.chance(0.4) ? rng.int(2, 5) : 1);
    const forwarded = !bulk && rng.chance(0.1);
    const folderRoll = rng.next();
    const otherFolder = bulk ? 'INBOX'
      : folderRoll < 0.62 ? 'INBOX'
      : folderRoll < 0.72 ? 'Archive'
      : folderRoll < 0.78 ? 'Projects'
      : folderRoll < 0.83 ? 'Client Work'
      : folderRoll < 0.88 ? 'Junk'
      : folderRoll < 0.93 ? 'Trash'
      : 'INBOX';
    // A thread is laid out oldest first, ending near the cursor.
    const start = cursor - (threadLength - 1) * step;
    let root: StoredMessage | null = null;
    const refs: string[] = [];
    for (let i = 0; i < threadLength; i++) {
      const date = start + i * step + rng.int(0, 50) * 60_000;
      const mine = i % 2 === 1;
      const subject = i === 0 ? (forwarded ? `Fwd: ${topic}` : topic) : `Re: ${topic}`;
      const b = body(rng, mine ? `Hi ${from[0].split(' ')[0]}` : `Hi ${mb.displayName.split(' ')[0]}`, mine ? mb.displayName : from[0]);
      const attachKind = !bulk && rng.chance(0.12) ? rng.int(0, 2) : -1;
      const labels = bulk ? [] : LABELS.filter(() => rng.chance(0.08)).map((l) => l.slug);
      const msg = buildMessage({
        uid: newUid(state.newId('m'), date),
        folder: mine ? 'Sent' : otherFolder,
        from: mine ? mb.address : from[1],
        fromName: mine ? mb.displayName : from[0],
        to: mine ? [from[1]] : [mb.address],
        cc: !mine && rng.chance(0.15) ? [rng.pick(PEOPLE)[1]] : [],
        subject,
        text: b.text,
        html: b.html,
        date,
        seen: mine || (date < FIXTURE_BASE_DATE - 7 * 86_400_000 ? rng.chance(0.85) : rng.chance(0.3)),
        flagged: !mine && !bulk && rng.chance(0.08),
        labelSlugs: labels,
        inReplyTo: root ? refs[refs.length - 1] : '',
        references: [...refs],
        attachments: attachKind >= 0 && !mine ? attachmentsFor(state, mb, attachKind, topic, date, from) : [],
      });
      if (msg.folder === 'Trash') msg.trashedAt = date + 86_400_000;
      if (!root) root = msg;
      msg.threadId = root.threadId;
      refs.push(msg.messageId);
      mb.add(msg, false);
      made++;
      if (made >= count) break;
    }
    cursor = start - step;
  }
  if (!bulk) seedDraft(state, mb, rng);
}

function seedDraft(state: ServiceState, mb: Mailbox, rng: Prng): void {
  const to = pick2(rng);
  const date = FIXTURE_BASE_DATE - 30 * 60_000;
  mb.add(
    buildMessage({
      uid: newUid(state.newId('m'), date), folder: 'Drafts', from: mb.address, fromName: mb.displayName, to: [to[1]],
      subject: 'Notes for the planning call', html: '<p>Agenda:</p><ol><li>Budget</li><li>Hiring</li></ol>', date, seen: true, isDraft: true,
    }),
    false,
  );
}

/**
 * Two messages that exercise the reader: a newsletter with an inline (cid:) image and a
 * remote image, and junk whose HTML carries script and event handlers that must never run.
 */
function seedRenderingSamples(state: ServiceState, mb: Mailbox): void {
  const logoId = state.newId('blob');
  const logo = { ...storeBlob(state.blobs, logoId, { mailboxId: mb.id, filename: 'logo.png', contentType: 'image/png', bytes: samplePng(52, 168, 83) }), disposition: 'inline' as const, contentId: 'logo@northwind.example' };
  const newsDate = FIXTURE_BASE_DATE - 2 * 60_000;
  mb.add(buildMessage({
    uid: newUid(state.newId('m'), newsDate), folder: 'INBOX', from: 'news@northwind.example', fromName: 'Northwind News',
    to: [mb.address], subject: 'Northwind monthly: spring edition', date: newsDate, seen: false, attachments: [logo],
    html: '<table width="100%"><tr><td><img src="cid:logo@northwind.example" alt="Northwind" width="32" height="32"></td>'
      + '<td><h1>Spring edition</h1><p>New offices, new faces.</p><img src="https://images.northwind.example/banner.png" alt="Banner" width="600"></td></tr></table>'
      + '<p><a href="https://northwind.example/unsubscribe">Unsubscribe</a></p>',
  }), false);
  const junkDate = FIXTURE_BASE_DATE - 5 * 60_000;
  mb.add(buildMessage({
    uid: newUid(state.newId('m'), junkDate), folder: 'Junk', from: 'prize@lottery.example', fromName: 'Prize Desk',
    to: [mb.address], subject: 'You have won!', date: junkDate, seen: false,
    html: '<p>Claim your prize <a href="javascript:alert(1)">here</a>.</p><script>alert("x")</script>'
      + '<img src="x" onerror="alert(2)"><form action="https://lottery.example/claim"><input name="iban"></form>',
  }), false);
}
