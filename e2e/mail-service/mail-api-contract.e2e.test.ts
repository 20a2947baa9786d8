// @vitest-environment happy-dom
// The client's mail API service against the development mail service: every method once,
// through the real request layer, checking what the callers read from each reply.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/api/errors';
import { CreateKey } from '@/api/create-key';
import { MailApiService } from '@/api/mail-api-service';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService, e2eMailService } from '../harness/mail-service';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn(), success: vi.fn() }) }));

type Msg = { id: string; filename: string; subject: string; isRead: boolean; hasAttachments: boolean };

let api: MailApiService;
let mailboxId: string;

beforeAll(async () => {
  await resetMailService();
  api = new MailApiService(e2eMailServiceOrigin());
  const login = await api.loginMailbox(DEMO_ACCOUNTS[0].email, DEMO_ACCOUNTS[0].password);
  localStorage.setItem('auth_token', login.token);
  mailboxId = login.mailbox._id;
});

async function inbox(perPage = 50): Promise<Msg[]> {
  return (await api.getMessages<Msg>(mailboxId, { folder: 'INBOX', page: 1, perPage })).messages;
}

describe('MailApiService against the development mail service', () => {
  it('signs in and reads the mailbox, delegations, folders, quota and pages', async () => {
    await expect(api.loginMailbox(DEMO_ACCOUNTS[0].email, 'wrong')).rejects.toMatchObject({ statusCode: 401, message: 'Invalid email or password' });
    expect((await api.getDelegatedMailboxes()).delegatedMailboxes[0]).toMatchObject({ fullAddress: 'team@velmora.test', mailboxId: 'mbx0003' });
    expect((await api.getMailbox<{ signature: string }>(mailboxId)).mailbox.signature).toContain('Dana Demo');
    await api.updateMailbox(mailboxId, { displayName: 'Dana' });
    expect((await api.getQuota(mailboxId)).limitBytes).toBeGreaterThan(0);
    const folders = (await api.getFolders<{ name: string }>(mailboxId)).folders.map((f) => f.name);
    expect(folders).toContain('Client Work');
    const page = await api.getMessages<Msg>(mailboxId, { folder: 'client-work', page: 1, perPage: 200 });
    expect(page.pagination.total).toBe(page.messages.length);
    const first = (await inbox(1))[0];
    expect((await api.getMessage<{ html: string; text: string }>(mailboxId, first.id, 'INBOX', undefined, { peek: true })).message.text).toBeTruthy();
    expect(await api.getChangesSince<{ state: string }>(mailboxId)).toHaveProperty('state');
    expect((await api.searchMessages<Msg>(mailboxId, { q: 'has:attachment' })).messages.every((m) => m.hasAttachments)).toBe(true);
  });

  it('triages a message through every action and follows its new file name', async () => {
    const unread = (await inbox(200)).find((m) => !m.isRead)!;
    const read = await api.setReadStatus(mailboxId, unread.id, true, 'INBOX');
    expect(read.newFilename).toMatch(/:2,S$/);
    const id = read.newFilename!;
    expect((await api.setStarred(mailboxId, id, true)).message).toBe('Starred');
    await api.applyLabel(mailboxId, id, 'work');
    await api.removeLabel(mailboxId, id, 'work');
    await api.moveMessage(mailboxId, id, 'Archive', 'INBOX');
    await api.moveMessage(mailboxId, id, 'INBOX', 'Archive');
    await api.snoozeMessage(mailboxId, id, new Date(Date.now() + 86_400_000).toISOString(), 'inbox');
    await expect(api.moveMessage(mailboxId, id, 'Nowhere')).rejects.toBeInstanceOf(ApiError);
    await api.deleteMessage(mailboxId, id, 'INBOX');
    expect((await api.sendMdn(mailboxId, { originalMessageId: '<x@y>', dispositionNotificationTo: 'mira@northwind.example', originalSubject: 'Hi' })).message).toBe('Receipt sent');
  });

  it('manages folders and labels', async () => {
    await api.createFolderOnServer(mailboxId, 'Receipts', new CreateKey());
    await api.renameFolderOnServer(mailboxId, 'Receipts', 'Bills');
    await api.deleteFolderOnServer(mailboxId, 'Bills');
    const { label } = await api.createLabel<{ _id: string; slug: string }>(mailboxId, { displayName: 'Later On', color: '#0b8043' }, new CreateKey());
    expect(label.slug).toBe('later-on');
    await api.updateLabel(mailboxId, label._id, { displayName: 'Later' });
    expect((await api.getLabels<{ slug: string }>(mailboxId)).labels.map((l) => l.slug)).toContain('later-on');
    await api.deleteLabel(mailboxId, label._id);
  });

  it('sends with undo, saves drafts, schedules, and sends a confidential message that opens with its passcode', async () => {
    const sent = await api.sendEmail(mailboxId, { to: 'alex@velmora.test', subject: 'Contract', html: '<p>x</p>', text: 'x' });
    expect(sent).toMatchObject({ message: 'Email sent', undoSeconds: 10 });
    expect((await api.cancelSubmission(mailboxId, sent.submissionId!)).message).toBe('Submission cancelled');
    const draft = await api.saveDraft(mailboxId, { to: [], subject: 'Draft', html: '<p>d</p>', text: 'd' });
    expect(draft.draftId).toBeTruthy();
    await api.sendScheduled(mailboxId, { to: 'alex@velmora.test', subject: 'Later', text: 'l', sendAt: new Date(Date.now() + 3_600_000).toISOString() });
    expect((await api.listSubmissions<{ subject: string }>(mailboxId)).submissions.map((s) => s.subject)).toContain('Later');
    const file = new File(['hello'], 'hello.txt', { type: 'text/plain' });
    const upload = await api.uploadAttachment(mailboxId, file);
    expect(upload).toMatchObject({ type: 'text/plain', size: 5 });
    const download = await api.downloadAttachment(mailboxId, upload.blobId, 'hello.txt');
    expect(download.contentType).toBe('text/plain');
    expect(await download.blob.text()).toBe('hello');
    await api.sendConfidential(mailboxId, { to: 'alex@velmora.test', subject: 'Vault', html: '<p>inside</p>', text: 'inside', expiresInDays: 1, passcode: '2468' });
    const link = (await e2eMailService().confidentialLinks()).find((l) => l.subject === 'Vault')!;
    await expect(api.getConfidential(link.token)).rejects.toMatchObject({ statusCode: 401, data: { data: { passcodeRequired: true } } });
    expect(await api.getConfidential(link.token, '2468')).toMatchObject({ subject: 'Vault', bodyHtml: '<p>inside</p>' });
    expect((await api.getTemplates(mailboxId)).templates.length).toBeGreaterThan(0);
  });

  it('reads raw messages and moves mail and rules out and back in', async () => {
    const first = (await inbox(1))[0];
    const raw = await api.getRawMessage(mailboxId, first.id);
    expect(new TextDecoder().decode(raw)).toContain('Message-ID:');
    expect(await api.getRawMessage(mailboxId, 'no-such-message')).toBeUndefined();
    const rules = await (await api.downloadFiltersExport(mailboxId)).text();
    expect(await api.importFilters(mailboxId, rules, new CreateKey())).toMatchObject({ imported: 0 });
    const progress: number[] = [];
    // The export saves through a link click; here that would navigate the test's window away.
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    await api.downloadMboxExport(mailboxId, 'Projects', (fraction) => progress.push(fraction));
    expect(progress.at(-1)).toBe(1);
    expect(click).toHaveBeenCalledTimes(1);
    click.mockRestore();
    const mbox = new File([`From a@x.example Mon Jan  5 00:00:00 2026\nFrom: a@x.example\nSubject: Imported\nMessage-ID: <imp1@x.example>\n\nbody\n`], 'in.mbox');
    expect(await api.uploadMboxImport(mailboxId, mbox, 'auto', undefined, { dedup: true })).toMatchObject({ imported: 1, total: 1 });
  });

  it('edits contacts, calendars, rules, blocking, forwarding, vacation and remote accounts', async () => {
    expect((await api.autocompleteContacts(mailboxId, 'mira')).contacts[0].email).toBe('mira@northwind.example');
    const created = await api.createContact(mailboxId, { firstName: 'Ina', lastName: 'Roth', email: 'ina@x.example', company: '', phone: '' }, new CreateKey());
    const contactId = (created.contact as { _id: string })._id;
    await api.updateContact(contactId, { company: 'Roth GmbH' });
    expect((await api.getContacts<{ _id: string; company: string }>(mailboxId)).contacts.find((c) => c._id === contactId)?.company).toBe('Roth GmbH');
    await api.deleteContact(contactId);

    const { calendars } = await api.getCalendars<{ id: string }>(mailboxId);
    const event = await api.createCalendarEvent<{ id: string }>(mailboxId, calendars[0].id, { title: 'Sync', start: '2026-03-05T10:00:00', durationMinutes: 30, isAllDay: false, timeZone: null, participants: [], sendInvites: false }, new CreateKey());
    expect(event).toMatchObject({ invites: { sent: 0, failed: 0 } });
    expect((await api.getCalendarEvents<{ id: string }>(mailboxId, calendars[0].id, '2026-03-05T00:00:00Z', '2026-03-06T00:00:00Z')).events.map((e) => e.id)).toContain((event as unknown as { event: { id: string } }).event?.id ?? event.id);
    await api.sendCalendarRsvp(mailboxId, { uid: 'u@x', summary: 'Review', start: '2026-03-05T10:00:00Z', end: '2026-03-05T11:00:00Z', isAllDay: false, timeZone: 'UTC', location: '', organizerEmail: 'mira@northwind.example', organizerName: 'Mira', partstat: 'TENTATIVE' });

    const { filter } = await api.createFilter<{ _id: string }>(mailboxId, { conditions: [{ field: 'subject', operator: 'contains', value: 'digest' }], actions: [{ type: 'mark_read' }] }, new CreateKey());
    await api.deleteFilter(filter._id);
    const { block } = await api.createBlock(mailboxId, { blockType: 'email', value: 'pest@x.example' }, new CreateKey());
    expect((await api.getBlocklist<{ _id: string }>(mailboxId)).blockedEmails.map((b) => b._id)).toContain(block._id);
    await api.deleteBlock(block._id);
    await api.requestForwardingVerification(mailboxId, { address: 'me@elsewhere.example', disposition: 'keep' });
    await expect(api.verifyForwardingCode(mailboxId, { address: 'me@elsewhere.example', code: '0' })).rejects.toBeInstanceOf(ApiError);
    const { code } = (await e2eMailService().forwardingCodes()).find((c) => c.address === 'me@elsewhere.example')!;
    expect((await api.verifyForwardingCode<{ enabled: boolean }>(mailboxId, { address: 'me@elsewhere.example', code })).forwarding.enabled).toBe(true);
    await api.disableForwarding(mailboxId);
    expect((await api.getForwarding<{ enabled: boolean }>(mailboxId)).forwarding.enabled).toBe(false);
    await api.updateVacation(mailboxId, { isEnabled: true, fromDate: null, toDate: null, subject: 'Away', textBody: 'Back Monday', htmlBody: '', contactsOnly: false, orgOnly: false });
    expect((await api.getVacation<{ isEnabled: boolean }>(mailboxId)).vacation.isEnabled).toBe(true);
    const remote = await api.createRemoteAccount(mailboxId, { name: '', email: 'old@mail.example', host: 'imap.mail.example', port: 993, protocol: 'imap', security: 'ssl', username: '', password: 'pw', leaveOnServer: true, enabled: true }, new CreateKey());
    const accountId = (remote.account as { id: string }).id;
    await api.updateRemoteAccount(mailboxId, accountId, { name: 'Old' });
    await api.pollRemoteAccountNow(mailboxId, accountId);
    expect((await api.listRemoteAccounts<{ id: string }>(mailboxId)).accounts.map((a) => a.id)).toContain(accountId);
    await api.deleteRemoteAccount(mailboxId, accountId);
  });

  it('edits settings, Sieve, masked aliases and delegates, and uses AI assistance', async () => {
    const { settings } = await api.updateUserSettings(mailboxId, { density: 'compact' });
    expect(settings).toMatchObject({ density: 'compact' });
    expect((await api.getUserSettings<{ density: string }>(mailboxId)).settings.density).toBe('compact');
    expect((await api.getIdentities<{ isPrimary: boolean }>(mailboxId)).identities.some((i) => i.isPrimary)).toBe(true);
    await api.updateSieveScript(mailboxId, 'keep;');
    expect((await api.getSieveScript(mailboxId)).script).toBe('keep;');
    const alias = await api.createMaskedAlias<{ _id: string }>(mailboxId, { label: '' }, new CreateKey());
    await api.updateMaskedAlias(mailboxId, alias.alias._id, { active: false });
    expect((await api.listMaskedAliases<{ _id: string; active: boolean }>(mailboxId)).aliases.find((a) => a._id === alias.alias._id)?.active).toBe(false);
    await api.deleteMaskedAlias(mailboxId, alias.alias._id);
    const added = await api.addDelegate(mailboxId, { delegateEmail: 'alex@velmora.test', permissions: { read: true, send: false, delete: false, manageLabels: false } }, new CreateKey());
    await api.revokeDelegate((added.delegate as { _id: string })._id);
    expect((await api.listDelegates<{ status: string }>(mailboxId)).delegates.map((d) => d.status)).toContain('revoked');
    expect((await api.getAiConfig()).enabled).toBe(true);
    expect((await api.getAiUsage()).limit).toBeGreaterThan(0);
    expect((await api.aiDraftReply(mailboxId, { messageId: 'x', folder: 'INBOX', targetLanguage: 'auto', tone: 'neutral' })).draft).toBeTruthy();
    expect((await api.aiTranslate(mailboxId, { text: 'Hallo', targetLanguage: 'en' })).translated).toContain('Hallo');
    expect((await api.aiDetectLanguage(mailboxId, { text: 'Hello' })).language).toBe('en');
    await api.aiSummarize(mailboxId, { text: 'One. Two.' });
    await api.aiAdjustTone(mailboxId, { text: 'Hi', tone: 'formal' });
    await api.registerPushDevice(mailboxId, { token: 'device-1', platform: 'android', appVersion: '1.0.0' });
    await api.unregisterPushDevice(mailboxId, 'device-1');
  });
});
