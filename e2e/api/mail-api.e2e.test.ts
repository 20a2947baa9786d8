// @vitest-environment happy-dom
// Every method of the mail API service against the development mail service: a mailbox session
// from sign-in to sign-off, each call reaching its route and passing the method's own checks.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { MailApiService } from '@/api/mail-api-service';
import { MAIL_ENDPOINTS } from '@/api/mail-endpoints';
import { DEMO_ACCOUNTS } from '../../tools/mail-service/src/fixture';
import { startApiService, type MailService } from './api-session';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

const DIRECT_TRANSFERS = ['downloadAttachment', 'getRawMessage', 'downloadFiltersExport', 'downloadMboxExport', 'uploadMboxImport', 'getConfidential'];
const DAY_MS = 86_400_000;

let service: MailService;
let api: MailApiService;
const called = new Set<string>();

beforeAll(async () => {
  service = await startApiService();
  const real = new MailApiService(service.origin);
  // Records which methods the session used, so none is left out.
  api = new Proxy(real, {
    get(target, key, receiver) {
      const value = Reflect.get(target, key, receiver);
      if (typeof value !== 'function' || typeof key !== 'string') return value;
      return (...args: unknown[]) => {
        called.add(key);
        return (value as (...a: unknown[]) => unknown).apply(target, args);
      };
    },
  });
  localStorage.clear();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
});
afterAll(() => service?.close());

/** The request the service saw last, as method and path (still percent-encoded). */
function lastRequest(): string {
  const entry = service.log.list().at(-1)!;
  return `${entry.method} ${entry.path} ${entry.status}`;
}

describe('a mailbox session through every mail API method', () => {
  const s = {} as Record<string, string>;

  it('signs in and reads the mailbox', async () => {
    const { email, password } = DEMO_ACCOUNTS[0];
    const login = await api.loginMailbox(email, password);
    localStorage.setItem('auth_token', login.token);
    s.mb = login.mailbox._id;
    expect((await api.getDelegatedMailboxes()).delegatedMailboxes).toBeInstanceOf(Array);
    expect((await api.getMailbox(s.mb)).mailbox).toBeTruthy();
    await api.updateMailbox(s.mb, { displayName: 'Dana Demo' });
    expect((await api.getQuota(s.mb)).limitBytes).toBeGreaterThan(0);
    expect(service.log.list().every((entry) => entry.status! < 300)).toBe(true);
  });

  it('lists, reads, searches and flags messages under ids that need encoding', async () => {
    const { messages, pagination } = await api.getMessages<{ id: string }>(s.mb, { folder: 'INBOX', page: 1, perPage: 5 });
    expect(pagination.total).toBeGreaterThan(5);
    [s.msg, s.other] = messages.map((m) => m.id);
    expect(s.msg).toMatch(/[:,]/);
    await api.getMessage(s.mb, s.msg, 'INBOX', undefined, { peek: true });
    expect(lastRequest()).toBe(`GET /api/mail/mailboxes/${s.mb}/message 200`);
    const changes = await api.getChangesSince<{ state?: string; newState?: string }>(s.mb);
    await api.getChangesSince(s.mb, changes.state ?? changes.newState);
    await api.searchMessages(s.mb, { q: 'the' });
    const read = await api.setReadStatus(s.mb, s.msg, true, 'INBOX');
    s.msg = (read.newFilename as string | undefined) ?? s.msg;
    await api.setStarred(s.mb, s.msg, true);
    expect(lastRequest()).toBe(`PUT /api/mail/mailboxes/${s.mb}/messages/${encodeURIComponent(s.msg)}/star 200`);
    expect(await api.snoozeMessage(s.mb, s.other, new Date(Date.now() + DAY_MS).toISOString(), 'INBOX'))
      .toEqual({ message: expect.any(String) });
    await api.sendMdn(s.mb, { originalMessageId: '<walk@velmora.test>', dispositionNotificationTo: 'alex@velmora.test', originalSubject: 'Hi' });
  });

  it('keeps the bytes of a raw message', async () => {
    const raw = await api.getRawMessage(s.mb, s.msg);
    expect(raw).toBeInstanceOf(Uint8Array);
    expect(new TextDecoder().decode(raw!.slice(0, 200))).toMatch(/^[A-Za-z-]+: /);
    expect(await api.getRawMessage(s.mb, 'no-such-message')).toBeUndefined();
  });

  it('manages folders and labels', async () => {
    await api.createFolderOnServer(s.mb, 'Walk Folder', new CreateKey());
    await api.renameFolderOnServer(s.mb, 'Walk Folder', 'Walk + Folder');
    expect(lastRequest()).toBe(`PUT /api/mail/mailboxes/${s.mb}/folders/Walk%20Folder 200`);
    await api.moveMessage(s.mb, s.msg, 'Walk + Folder', 'INBOX');
    await api.moveMessage(s.mb, s.msg, 'INBOX', 'Walk + Folder');
    await api.deleteFolderOnServer(s.mb, 'Walk + Folder');
    expect(lastRequest()).toBe(`DELETE /api/mail/mailboxes/${s.mb}/folders/Walk%20%2B%20Folder 200`);
    expect((await api.getFolders<{ name: string }>(s.mb)).folders.map((f) => f.name)).not.toContain('Walk + Folder');

    const { label } = await api.createLabel<{ _id: string; slug: string }>(s.mb, { displayName: 'Walk label' }, new CreateKey());
    await api.updateLabel(s.mb, label._id, { displayName: 'Walk label 2' });
    await api.applyLabel(s.mb, s.msg, label.slug);
    await api.removeLabel(s.mb, s.msg, label.slug);
    await api.deleteLabel(s.mb, label._id);
    expect((await api.getLabels<{ _id: string }>(s.mb)).labels.map((l) => l._id)).not.toContain(label._id);
  });

  it('uploads, sends, cancels, drafts and schedules', async () => {
    const upload = await api.uploadAttachment(s.mb, new File(['walk notes'], 'walk notes.txt', { type: 'text/plain' }));
    const download = await api.downloadAttachment(s.mb, upload.blobId, 'walk notes.txt');
    expect(await download.blob.text()).toBe('walk notes');
    expect(download.contentType).toMatch(/^text\/plain/);

    const sent = await api.sendEmail(s.mb, { to: 'alex@velmora.test', subject: 'Walk', html: '<p>hi</p>', text: 'hi', attachments: [upload.blobId] });
    expect(sent).toMatchObject({ message: 'Email sent', submissionId: expect.any(String), undoSeconds: expect.any(Number) });
    // The cancelled message is kept as a draft, and the answer names it.
    expect(await api.cancelSubmission(s.mb, sent.submissionId!)).toEqual({ message: 'Submission cancelled', draftId: expect.any(String) });
    expect((await api.saveDraft(s.mb, { to: '', cc: [], subject: 'Draft walk', html: '', text: 'x' })).draftId).toBeTruthy();
    await api.sendScheduled(s.mb, { to: 'alex@velmora.test', subject: 'Later', html: '', text: 'later', sendAt: new Date(Date.now() + DAY_MS).toISOString() });
    expect((await api.listSubmissions<{ subject: string }>(s.mb)).submissions.map((x) => x.subject)).toContain('Later');
    await api.getTemplates(s.mb);
    await api.deleteMessage(s.mb, s.other);
  });

  it('sends a confidential message and opens it only with its passcode, without a bearer', async () => {
    const sent = await api.sendConfidential(s.mb, { to: 'alex@velmora.test', subject: 'Secret walk', html: '<p>s</p>', text: 's', expiresInDays: 7, passcode: '2468' });
    const token = sent.token as string;
    const refused = await api.getConfidential(token).catch((error: unknown) => error);
    expect(refused).toMatchObject({ name: 'ApiError', statusCode: 401, message: 'Passcode required', data: { success: false, data: { passcodeRequired: true } } });
    expect(await api.getConfidential<{ subject: string }>(token, '2468')).toMatchObject({ subject: 'Secret walk' });
  });

  it('manages contacts and the calendar', async () => {
    await api.autocompleteContacts(s.mb, 'a');
    const { contact } = await api.createContact(s.mb, { firstName: 'Walk', email: 'walk@example.test' }, new CreateKey()) as { contact: { _id: string } };
    await api.getContacts(s.mb);
    await api.updateContact(contact._id, { lastName: 'Er' });
    await api.deleteContact(contact._id);

    const { calendars } = await api.getCalendars<{ id: string }>(s.mb);
    const calendarId = calendars[0].id;
    await api.getCalendarEvents(s.mb, calendarId, new Date(Date.now() - 30 * DAY_MS).toISOString(), new Date(Date.now() + 30 * DAY_MS).toISOString());
    const event = await api.createCalendarEvent<{ id: string }>(s.mb, calendarId, { title: 'Walk', start: '2027-01-04T10:00', durationMinutes: 30 }, new CreateKey());
    expect(event.invites).toEqual({ sent: 0, failed: 0 });
    await api.updateCalendarEvent(s.mb, calendarId, event.id, { title: 'Walk 2' });
    await api.deleteCalendarEvent(s.mb, calendarId, event.id);
    await api.sendCalendarRsvp(s.mb, { uid: 'walk-1', summary: 'Sync', organizerEmail: 'alex@velmora.test', partstat: 'ACCEPTED' });
  });

  it('manages rules, blocks, forwarding, vacation and remote accounts', async () => {
    await api.getFilters(s.mb);
    const { filter } = await api.createFilter<{ _id: string }>(s.mb, { field: 'from', operator: 'contains', value: 'walk@example.test', action: 'star' }, new CreateKey());
    const exported = await api.downloadFiltersExport(s.mb);
    await api.importFilters(s.mb, await exported.text(), new CreateKey());
    await api.deleteFilter(filter._id);

    await api.getBlocklist(s.mb);
    const { block } = await api.createBlock(s.mb, { blockType: 'domain', value: 'walk-spam.test' }, new CreateKey());
    await api.deleteBlock(block._id);

    await api.getForwarding(s.mb);
    await api.requestForwardingVerification(s.mb, { address: 'fwd@example.test', disposition: 'keep' });
    const pending = service.state.mailboxes.get(s.mb)!.pendingForwarding.find((p) => p.address === 'fwd@example.test')!;
    expect((await api.verifyForwardingCode<{ enabled: boolean }>(s.mb, { address: 'fwd@example.test', code: pending.code })).forwarding.enabled).toBe(true);
    expect(await api.disableForwarding(s.mb)).toEqual({ message: 'Forwarding disabled' });

    await api.getVacation(s.mb);
    await api.updateVacation(s.mb, { isEnabled: false, subject: 'Away' });

    await api.listRemoteAccounts(s.mb);
    const created = await api.createRemoteAccount(s.mb, { host: 'pop.example.test', email: 'remote@example.test', password: 'remote-secret' }, new CreateKey()) as { account: { id: string } };
    await api.updateRemoteAccount(s.mb, created.account.id, { host: 'pop2.example.test' });
    await api.pollRemoteAccountNow(s.mb, created.account.id);
    await api.deleteRemoteAccount(s.mb, created.account.id);
  });

  it('manages settings, Sieve, masked aliases and delegates', async () => {
    const { settings } = await api.getUserSettings(s.mb);
    await api.updateUserSettings(s.mb, settings);
    await api.getIdentities(s.mb);
    const { script } = await api.getSieveScript(s.mb);
    await api.updateSieveScript(s.mb, script || 'keep;');

    await api.listMaskedAliases(s.mb);
    const { alias, address } = await api.createMaskedAlias<{ _id: string }>(s.mb, {}, new CreateKey());
    expect(address).toContain('@');
    await api.updateMaskedAlias(s.mb, alias._id, { active: false });
    await api.deleteMaskedAlias(s.mb, alias._id);

    await api.listDelegates(s.mb);
    const added = await api.addDelegate(s.mb, { delegateEmail: 'alex@velmora.test', permissions: { read: true } }, new CreateKey()) as { delegate: { _id: string } };
    await api.revokeDelegate(added.delegate._id);
  });

  it('asks the assistant and registers a push device', async () => {
    expect(await api.getAiConfig()).toEqual({ enabled: true });
    await api.getAiUsage();
    await api.aiDraftReply(s.mb, { userInstructions: 'short' });
    await api.aiTranslate(s.mb, { text: 'Hallo', targetLanguage: 'en' });
    expect(await api.aiDetectLanguage(s.mb, { text: 'Hello' })).toMatchObject({ language: 'en' });
    await api.aiSummarize(s.mb, { text: 'One. Two.' });
    await api.aiAdjustTone(s.mb, { text: 'hey' });
    await api.registerPushDevice(s.mb, { token: 'device/1+x', platform: 'ios', appVersion: '1.0.0' });
    await api.unregisterPushDevice(s.mb, 'device/1+x');
    expect(lastRequest()).toBe(`DELETE /api/mail/mailboxes/${s.mb}/push-devices/device%2F1%2Bx 200`);
  });

  it.each([
    ['with its length', 64 * 1024 * 1024, 'with'],
    ['streamed without a length', 0, 'without'],
  ])('exports the inbox as mbox %s', async (_label, limit, length) => {
    service.options.mboxLengthLimitBytes = limit;
    const progress = vi.fn();
    const save = vi.spyOn(URL, 'createObjectURL');
    await api.downloadMboxExport(s.mb, 'INBOX', progress);
    const [fraction, received, total] = progress.mock.calls.at(-1)!;
    expect([fraction, total]).toEqual([1, received]);
    expect((save.mock.calls.at(-1)![0] as Blob).size).toBe(received);
    if (length === 'without') expect(progress.mock.calls.slice(0, -1).every(([f, , t]) => f === 0 && t === 0)).toBe(true);
    else expect(progress.mock.calls.every(([, , t]) => t === received)).toBe(true);
    const anchor = vi.mocked(HTMLAnchorElement.prototype.click).mock.contexts.at(-1) as HTMLAnchorElement;
    expect(anchor.download).toBe('INBOX.mbox');
  });

  it('imports an mbox file and reports what the service did with it', async () => {
    const mbox = [
      'From walker@example.test Mon Jan  4 10:00:00 2027',
      'From: Walker <walker@example.test>',
      'To: demo@velmora.test',
      'Subject: Gr\u00fc\u00dfe',
      'Message-ID: <walk-import-1@example.test>',
      '',
      'Viele Gr\u00fc\u00dfe',
      '',
    ].join('\r\n');
    const file = new File([mbox], 'walk.mbox', { type: 'application/mbox' });
    expect(await api.uploadMboxImport(s.mb, file, 'INBOX')).toMatchObject({ imported: 1, total: 1, failed: 0, skipped: 0 });
    expect(await api.uploadMboxImport(s.mb, file, 'INBOX')).toMatchObject({ imported: 0, skipped: 1 });

    // The imported message comes back byte for byte, its 8-bit UTF-8 body included.
    const { messages } = await api.getMessages<{ id: string; subject: string }>(s.mb, { folder: 'INBOX', perPage: 100 });
    const imported = messages.find((m) => m.subject === 'Gr\u00fc\u00dfe')!;
    const raw = await api.getRawMessage(s.mb, imported.id);
    const body = new TextEncoder().encode('Viele Gr\u00fc\u00dfe');
    expect(Buffer.from(raw!).includes(Buffer.from(body))).toBe(true);

    const refused = await api.uploadMboxImport(s.mb, new File(['not mail'], 'x.mbox'), 'INBOX').catch((error: unknown) => error);
    expect(refused).toMatchObject({ name: 'ApiError', statusCode: 400, message: 'The file is neither an mbox archive nor a single message' });
  });

  it('used every method of the service', () => {
    expect([...Object.keys(MAIL_ENDPOINTS), ...DIRECT_TRANSFERS].filter((name) => !called.has(name))).toEqual([]);
  });
});
