import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from './create-key';
import { json, stubFetch } from './fetch-stub';
import { MailApiService } from './mail-api-service';
import { MAIL_ENDPOINTS, type MailEndpoint } from './mail-endpoints';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

const ORIGIN = 'http://svc.test';
const MB = 'mb/1';
const M = '/api/mail/mailboxes/mb%2F1';
// Every identifier carries "/" and "+", which must reach the service percent-encoded.
const ID = 'id/1+2';
const E = 'id%2F1%2B2';
const FILE = new File(['%PDF'], 'report.pdf', { type: 'application/pdf' });
const FORM_WITH_FILE = Symbol('multipart with the file');
const CUSTOM = Symbol('result shaped by the method, tested below');
const NOTHING = Symbol('no result');

type Api = MailApiService;
type Row = [
  name: keyof typeof MAIL_ENDPOINTS,
  call: (api: Api) => Promise<unknown>,
  verb: string,
  pathAndQuery: string,
  body: unknown,
  check: 'S' | 'S+D',
  failure: string,
  result?: string | symbol,
];

// result: undefined = the envelope's data; a text = {message} with that default.
const ROWS: Row[] = [
  ['loginMailbox', (a) => a.loginMailbox('u@x.test', 'pw'), 'POST', '/api/mail/auth/login', { email: 'u@x.test', password: 'pw' }, 'S+D', 'Invalid email or password'],
  ['getDelegatedMailboxes', (a) => a.getDelegatedMailboxes(), 'GET', '/api/mail/me/delegated-mailboxes', undefined, 'S+D', 'Failed to load delegated mailboxes'],
  ['getMailbox', (a) => a.getMailbox(MB), 'GET', M, undefined, 'S+D', 'Failed to get mailbox'],
  ['updateMailbox', (a) => a.updateMailbox(MB, { displayName: 'Anna' }), 'PUT', M, { displayName: 'Anna' }, 'S+D', 'Failed to update mailbox'],
  ['getQuota', (a) => a.getQuota(MB), 'GET', `${M}/quota`, undefined, 'S+D', 'Failed to get quota'],
  ['getMessages', (a) => a.getMessages(MB, { folder: 'INBOX', page: 2, perPage: 50 }), 'GET', `${M}/messages?folder=INBOX&page=2&perPage=50`, undefined, 'S+D', 'Failed to load messages'],
  ['getMessage', (a) => a.getMessage(MB, ID, 'Archive', '2024 Q1', { peek: true }), 'GET', `${M}/message?id=${E}&folder=Archive&subfolder=2024+Q1&peek=1`, undefined, 'S+D', 'Failed to load message'],
  ['getChangesSince', (a) => a.getChangesSince(MB, 's 1'), 'GET', `${M}/changes?since=s+1`, undefined, 'S+D', 'Failed to load changes'],
  ['searchMessages', (a) => a.searchMessages(MB, { q: 'from:bob' }), 'POST', `${M}/search`, { q: 'from:bob', folder: 'anywhere', limit: 100 }, 'S+D', 'Failed to search messages'],
  ['setReadStatus', (a) => a.setReadStatus(MB, ID, true, 'INBOX'), 'PUT', `${M}/messages/${E}/read`, { read: true, folder: 'INBOX' }, 'S', 'Failed to update read status'],
  ['setStarred', (a) => a.setStarred(MB, ID, false), 'PUT', `${M}/messages/${E}/star`, { starred: false }, 'S', 'Failed to update star', 'Unstarred'],
  ['moveMessage', (a) => a.moveMessage(MB, ID, 'Archive', 'INBOX', 'Old'), 'PUT', `${M}/messages/${E}/move`, { folder: 'Archive', sourceFolder: 'INBOX', subfolder: 'Old' }, 'S', 'Failed to move message', 'Message moved'],
  ['deleteMessage', (a) => a.deleteMessage(MB, ID, 'Drafts'), 'DELETE', `${M}/messages/${E}?folder=Drafts`, undefined, 'S', 'Failed to delete message', 'Message deleted'],
  ['snoozeMessage', (a) => a.snoozeMessage(MB, ID, '2027-01-04T08:00:00.000Z', 'INBOX'), 'POST', `${M}/messages/${E}/snooze`, { awakenAtIso: '2027-01-04T08:00:00.000Z', folder: 'INBOX' }, 'S', 'Failed to snooze message', 'Message snoozed'],
  ['sendMdn', (a) => a.sendMdn(MB, { originalMessageId: '<m@x>', dispositionNotificationTo: 'b@x.test', originalSubject: 'Hi' }), 'POST', `${M}/mdn/send`, { originalMessageId: '<m@x>', dispositionNotificationTo: 'b@x.test', originalSubject: 'Hi' }, 'S', 'Failed to send read receipt', 'Receipt sent'],

  ['getFolders', (a) => a.getFolders(MB), 'GET', `${M}/folders`, undefined, 'S+D', 'Failed to load folders'],
  ['createFolderOnServer', (a) => a.createFolderOnServer(MB, 'Projects', new CreateKey()), 'POST', `${M}/folders`, { name: 'Projects' }, 'S+D', 'Failed to create folder'],
  ['renameFolderOnServer', (a) => a.renameFolderOnServer(MB, 'Work/2024', 'Work/2025'), 'PUT', `${M}/folders/Work%2F2024`, { name: 'Work/2025' }, 'S', 'Failed to rename folder', 'Folder renamed'],
  ['deleteFolderOnServer', (a) => a.deleteFolderOnServer(MB, 'Work/2024'), 'DELETE', `${M}/folders/Work%2F2024`, undefined, 'S', 'Failed to delete folder', 'Folder deleted'],
  ['getLabels', (a) => a.getLabels(MB), 'GET', `${M}/labels`, undefined, 'S+D', 'Failed to load labels'],
  ['createLabel', (a) => a.createLabel(MB, { name: 'Red', color: '#f00' }, new CreateKey()), 'POST', `${M}/labels`, { name: 'Red', color: '#f00' }, 'S+D', 'Failed to create label'],
  ['updateLabel', (a) => a.updateLabel(MB, ID, { name: 'Blue' }), 'PUT', `${M}/labels/${E}`, { name: 'Blue' }, 'S+D', 'Failed to update label'],
  ['deleteLabel', (a) => a.deleteLabel(MB, ID), 'DELETE', `${M}/labels/${E}`, undefined, 'S', 'Failed to delete label', 'Label deleted'],
  ['applyLabel', (a) => a.applyLabel(MB, ID, 'work'), 'POST', `${M}/messages/${E}/labels`, { slug: 'work' }, 'S', 'Failed to apply label', 'Label applied'],
  ['removeLabel', (a) => a.removeLabel(MB, ID, 'to do'), 'DELETE', `${M}/messages/${E}/labels/to%20do`, undefined, 'S', 'Failed to remove label', 'Label removed'],

  ['sendEmail', (a) => a.sendEmail(MB, { to: 'b@x.test', subject: 'Hi' }), 'POST', `${M}/send`, { to: 'b@x.test', subject: 'Hi' }, 'S', 'Failed to send email', CUSTOM],
  ['saveDraft', (a) => a.saveDraft(MB, { to: 'b@x.test', cc: '', bcc: [], subject: 'Hi', html: '<p>x</p>', text: 'x', oldDraftId: 'd1' }), 'POST', `${M}/draft`, { to: 'b@x.test', subject: 'Hi', html: '<p>x</p>', text: 'x', oldDraftId: 'd1' }, 'S', 'Failed to save draft', CUSTOM],
  ['sendScheduled', (a) => a.sendScheduled(MB, { to: 'b@x.test', sendAt: '2027-01-04T08:00:00.000Z' }), 'POST', `${M}/send-scheduled`, { to: 'b@x.test', sendAt: '2027-01-04T08:00:00.000Z' }, 'S+D', 'Failed to schedule send'],
  ['sendConfidential', (a) => a.sendConfidential(MB, { to: 'b@x.test', expiresInDays: 7 }), 'POST', `${M}/confidential`, { to: 'b@x.test', expiresInDays: 7 }, 'S+D', 'Failed to send confidential message'],
  ['cancelSubmission', (a) => a.cancelSubmission(MB, ID), 'POST', `${M}/submissions/${E}/cancel`, {}, 'S', 'Failed to cancel submission', 'Submission cancelled'],
  ['listSubmissions', (a) => a.listSubmissions(MB), 'GET', `${M}/submissions`, undefined, 'S+D', 'Failed to load submissions'],
  ['uploadAttachment', (a) => a.uploadAttachment(MB, FILE), 'POST', `${M}/attachments`, FORM_WITH_FILE, 'S+D', 'Failed to upload attachment'],
  ['getTemplates', (a) => a.getTemplates(MB), 'GET', `${M}/templates`, undefined, 'S+D', 'Failed to load templates'],

  ['autocompleteContacts', (a) => a.autocompleteContacts(MB, 'an na'), 'GET', `${M}/contacts/autocomplete?q=an+na&limit=10`, undefined, 'S+D', 'Failed to autocomplete contacts'],
  ['getContacts', (a) => a.getContacts(MB), 'GET', `${M}/contacts`, undefined, 'S+D', 'Failed to load contacts'],
  ['createContact', (a) => a.createContact(MB, { firstName: 'Ann', email: 'ann@x.test' }, new CreateKey()), 'POST', `${M}/contacts`, { firstName: 'Ann', email: 'ann@x.test' }, 'S+D', 'Failed to create contact'],
  ['updateContact', (a) => a.updateContact(ID, { firstName: 'Bo' }), 'PUT', `/api/mail/contacts/${E}`, { firstName: 'Bo' }, 'S+D', 'Failed to update contact'],
  ['deleteContact', (a) => a.deleteContact(ID), 'DELETE', `/api/mail/contacts/${E}`, undefined, 'S', 'Failed to delete contact', 'Contact deleted'],
  ['getCalendars', (a) => a.getCalendars(MB), 'GET', `${M}/calendars`, undefined, 'S+D', 'Failed to load calendars'],
  ['getCalendarEvents', (a) => a.getCalendarEvents(MB, ID, '2027-01-01', '2027-02-01'), 'GET', `${M}/calendars/${E}/events?rangeStart=2027-01-01&rangeEnd=2027-02-01`, undefined, 'S+D', 'Failed to load calendar events'],
  ['createCalendarEvent', (a) => a.createCalendarEvent(MB, ID, { title: 'Sync' }, new CreateKey()), 'POST', `${M}/calendars/${E}/events`, { title: 'Sync' }, 'S+D', 'message, else Failed to create event', CUSTOM],
  ['updateCalendarEvent', (a) => a.updateCalendarEvent(MB, ID, 'ev/9', { title: 'X' }), 'PATCH', `${M}/calendars/${E}/events/ev%2F9`, { title: 'X' }, 'S', 'message, else Failed to update event', 'Event updated'],
  ['deleteCalendarEvent', (a) => a.deleteCalendarEvent(MB, ID, 'ev/9'), 'DELETE', `${M}/calendars/${E}/events/ev%2F9`, undefined, 'S', 'message, else Failed to delete event', 'Event deleted'],
  ['sendCalendarRsvp', (a) => a.sendCalendarRsvp(MB, { uid: 'u1', partstat: 'ACCEPTED' }), 'POST', `${M}/calendar-rsvp`, { uid: 'u1', partstat: 'ACCEPTED' }, 'S', 'message, else Failed to send RSVP', 'RSVP sent'],

  ['getFilters', (a) => a.getFilters(MB), 'GET', `${M}/filters`, undefined, 'S+D', 'Failed to load filters'],
  ['createFilter', (a) => a.createFilter(MB, { name: 'f' }, new CreateKey()), 'POST', `${M}/filters`, { name: 'f' }, 'S+D', 'Failed to create filter'],
  ['deleteFilter', (a) => a.deleteFilter(ID), 'DELETE', `/api/mail/filters/${E}`, undefined, 'S', 'Failed to delete filter', 'Filter deleted'],
  ['importFilters', (a) => a.importFilters(MB, '<filters/>', new CreateKey()), 'POST', `${M}/filters/import`, { xml: '<filters/>' }, 'S+D', 'Failed to import filters'],
  ['getBlocklist', (a) => a.getBlocklist(MB), 'GET', `${M}/blocklist`, undefined, 'S+D', 'Failed to load blocklist'],
  ['createBlock', (a) => a.createBlock(MB, { blockType: 'domain', value: 'spam.test' }, new CreateKey()), 'POST', `${M}/blocklist`, { blockType: 'domain', value: 'spam.test' }, 'S+D', 'Failed to block'],
  ['deleteBlock', (a) => a.deleteBlock(ID), 'DELETE', `/api/mail/blocklist/${E}`, undefined, 'S', 'Failed to unblock', 'Unblocked'],
  ['getForwarding', (a) => a.getForwarding(MB), 'GET', `${M}/forwarding`, undefined, 'S+D', 'Failed to load forwarding'],
  ['requestForwardingVerification', (a) => a.requestForwardingVerification(MB, { address: 'f@x.test', disposition: 'keep' }), 'POST', `${M}/forwarding/request`, { address: 'f@x.test', disposition: 'keep' }, 'S+D', 'message, else Failed to send verification code'],
  ['verifyForwardingCode', (a) => a.verifyForwardingCode(MB, { address: 'f@x.test', code: '123456' }), 'POST', `${M}/forwarding/verify`, { address: 'f@x.test', code: '123456' }, 'S+D', 'message, else Failed to verify code'],
  ['disableForwarding', (a) => a.disableForwarding(MB), 'DELETE', `${M}/forwarding`, undefined, 'S', 'message, else Failed to disable forwarding', 'Forwarding disabled'],
  ['getVacation', (a) => a.getVacation(MB), 'GET', `${M}/vacation`, undefined, 'S+D', 'Failed to load vacation settings'],
  ['updateVacation', (a) => a.updateVacation(MB, { isEnabled: true, subject: 'Away' }), 'PUT', `${M}/vacation`, { isEnabled: true, subject: 'Away' }, 'S', 'message, else Failed to update vacation settings'],
  ['listRemoteAccounts', (a) => a.listRemoteAccounts(MB), 'GET', `${M}/remote-accounts`, undefined, 'S+D', 'Failed to load remote accounts'],
  ['createRemoteAccount', (a) => a.createRemoteAccount(MB, { host: 'imap.x.test', username: 'u', password: 'pw' }, new CreateKey()), 'POST', `${M}/remote-accounts`, { host: 'imap.x.test', username: 'u', password: 'pw' }, 'S+D', 'message, else Failed to create remote account'],
  ['updateRemoteAccount', (a) => a.updateRemoteAccount(MB, ID, { host: 'imap.y.test' }), 'PUT', `${M}/remote-accounts/${E}`, { host: 'imap.y.test' }, 'S+D', 'message, else Failed to update remote account'],
  ['deleteRemoteAccount', (a) => a.deleteRemoteAccount(MB, ID), 'DELETE', `${M}/remote-accounts/${E}`, undefined, 'S', 'message, else Failed to delete remote account', 'Remote account deleted'],
  ['pollRemoteAccountNow', (a) => a.pollRemoteAccountNow(MB, ID), 'POST', `${M}/remote-accounts/${E}/poll`, {}, 'S+D', 'message, else Failed to poll remote account'],

  ['getUserSettings', (a) => a.getUserSettings(MB), 'GET', `${M}/settings`, undefined, 'S+D', 'Failed to load user settings'],
  ['updateUserSettings', (a) => a.updateUserSettings(MB, { theme: 'dark' }), 'PUT', `${M}/settings`, { theme: 'dark' }, 'S+D', 'Failed to update user settings'],
  ['getIdentities', (a) => a.getIdentities(MB), 'GET', `${M}/identities`, undefined, 'S+D', 'Failed to load identities'],
  ['getSieveScript', (a) => a.getSieveScript(MB), 'GET', `${M}/sieve`, undefined, 'S+D', 'Failed to load sieve script', CUSTOM],
  ['updateSieveScript', (a) => a.updateSieveScript(MB, 'keep;'), 'PUT', `${M}/sieve`, { content: 'keep;' }, 'S', 'Failed to update sieve script', 'Sieve script updated'],
  ['listMaskedAliases', (a) => a.listMaskedAliases(MB), 'GET', `${M}/masked-aliases`, undefined, 'S+D', 'Failed to load masked aliases'],
  ['createMaskedAlias', (a) => a.createMaskedAlias(MB, {}, new CreateKey()), 'POST', `${M}/masked-aliases`, { label: '' }, 'S+D', 'Failed to create masked alias'],
  ['updateMaskedAlias', (a) => a.updateMaskedAlias(MB, ID, { active: false }), 'PUT', `${M}/masked-aliases/${E}`, { active: false }, 'S+D', 'Failed to update masked alias'],
  ['deleteMaskedAlias', (a) => a.deleteMaskedAlias(MB, ID), 'DELETE', `${M}/masked-aliases/${E}`, undefined, 'S', 'Failed to delete masked alias', 'Masked alias deleted'],
  ['listDelegates', (a) => a.listDelegates(MB), 'GET', `${M}/delegates`, undefined, 'S+D', 'Failed to load delegates'],
  ['addDelegate', (a) => a.addDelegate(MB, { delegateEmail: 'd@x.test', permissions: ['read'] }, new CreateKey()), 'POST', `${M}/delegates`, { delegateEmail: 'd@x.test', permissions: ['read'] }, 'S+D', 'Failed to add delegate'],
  ['revokeDelegate', (a) => a.revokeDelegate(ID), 'POST', `/api/mail/delegates/${E}/revoke`, undefined, 'S+D', 'Failed to revoke delegate'],

  ['getAiConfig', (a) => a.getAiConfig(), 'GET', '/api/mail/ai/config', undefined, 'S+D', 'Failed to load AI config'],
  ['getAiUsage', (a) => a.getAiUsage(), 'GET', '/api/mail/ai/usage', undefined, 'S+D', 'Failed to load AI usage'],
  ['aiDraftReply', (a) => a.aiDraftReply(MB, { tone: 'formal' }), 'POST', `${M}/ai/draft-reply`, { tone: 'formal' }, 'S+D', 'Failed to generate AI draft'],
  ['aiTranslate', (a) => a.aiTranslate(MB, { text: 'Hi', target: 'de' }), 'POST', `${M}/ai/translate`, { text: 'Hi', target: 'de' }, 'S+D', 'Failed to translate'],
  ['aiDetectLanguage', (a) => a.aiDetectLanguage(MB, { text: 'Hallo' }), 'POST', `${M}/ai/detect-language`, { text: 'Hallo' }, 'S+D', 'Failed to detect language'],
  ['aiSummarize', (a) => a.aiSummarize(MB, { text: 'long' }), 'POST', `${M}/ai/summarize`, { text: 'long' }, 'S+D', 'Failed to summarize'],
  ['aiAdjustTone', (a) => a.aiAdjustTone(MB, { text: 'hey', tone: 'polite' }), 'POST', `${M}/ai/adjust-tone`, { text: 'hey', tone: 'polite' }, 'S+D', 'Failed to adjust tone'],

  ['registerPushDevice', (a) => a.registerPushDevice(MB, { token: 'dev', platform: 'ios', appVersion: '1.0.0' }), 'POST', `${M}/push-devices`, { token: 'dev', platform: 'ios', appVersion: '1.0.0' }, 'S', 'Failed to register push device', NOTHING],
  ['unregisterPushDevice', (a) => a.unregisterPushDevice(MB, 'dev/1+'), 'DELETE', `${M}/push-devices/dev%2F1%2B`, undefined, 'S', 'Failed to unregister push device', NOTHING],
];

const DATA = { value: 42 };
let api: MailApiService;

beforeEach(() => {
  localStorage.clear();
  api = new MailApiService(ORIGIN);
});
afterEach(() => vi.unstubAllGlobals());

function expectBody(sent: unknown, expected: unknown) {
  if (expected === FORM_WITH_FILE) {
    expect(sent).toBeInstanceOf(FormData);
    expect(((sent as FormData).get('file') as File).name).toBe('report.pdf');
  } else {
    expect(sent === undefined ? undefined : JSON.parse(String(sent))).toEqual(expected);
  }
}

describe('mail API endpoint table', () => {
  it('has one row here for every endpoint', () => {
    expect(ROWS.map((row) => row[0]).sort()).toEqual(Object.keys(MAIL_ENDPOINTS).sort());
  });

  describe.each(ROWS)('%s', (name, call, verb, pathAndQuery, body, check, failure, result) => {
    const replyMessageFirst = failure.startsWith('message, else ');
    const fixedFailure = failure.replace('message, else ', '');

    it(`sends ${verb} ${pathAndQuery} and returns its result`, async () => {
      const { requests } = stubFetch(json({ success: true, data: DATA }));
      const value = await call(api);
      expect(requests).toHaveLength(1);
      expect(requests[0].method).toBe(verb);
      expect(requests[0].url).toBe(ORIGIN + pathAndQuery);
      expectBody(requests[0].body, body);
      // Every create carries its key, and nothing else does.
      const key = requests[0].headers['Idempotency-Key'];
      if ((MAIL_ENDPOINTS[name] as MailEndpoint).creates) expect(key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      else expect(key).toBeUndefined();
      if (result === undefined) expect(value).toEqual(DATA);
      else if (result === NOTHING) expect(value).toBeUndefined();
      else if (typeof result === 'string') {
        expect(value).toEqual({ message: result });
        stubFetch(json({ success: true, message: 'Done by the service' }));
        expect(await call(api)).toEqual({ message: 'Done by the service' });
      }
    });

    it(`fails with "${failure}" when the service refuses`, async () => {
      stubFetch(json({ success: false, message: 'Refused by the service' }));
      await expect(call(api)).rejects.toMatchObject({
        name: 'ApiError',
        message: replyMessageFirst ? 'Refused by the service' : fixedFailure,
      });
      stubFetch(json({ success: false }));
      await expect(call(api)).rejects.toMatchObject({ message: fixedFailure });
    });

    it(`${check === 'S+D' ? 'refuses' : 'accepts'} a success without data`, async () => {
      stubFetch(json({ success: true }));
      if (check === 'S+D') await expect(call(api)).rejects.toMatchObject({ message: fixedFailure });
      else await expect(call(api)).resolves.not.toThrow();
    });
  });
});

describe('mail API results and requests beyond the table', () => {
  it('looks a message up among the submissions by its Message-ID', async () => {
    const { requests } = stubFetch(json({ success: true, data: { submissions: [{ id: 's1', status: 'sent' }] } }));
    expect(await api.findSubmissions(MB, '<a+b@x.test>')).toEqual([{ id: 's1', status: 'sent' }]);
    expect(requests[0].url).toBe(`${ORIGIN}${M}/submissions?messageId=%3Ca%2Bb%40x.test%3E`);
  });

  it.each([
    ['undoSeconds given', { submissionId: 's1', undoSeconds: 5, holdForSeconds: 10 }, undefined, { message: 'Email sent', submissionId: 's1', undoSeconds: 5 }],
    ['only holdForSeconds', { submissionId: 's1', holdForSeconds: 10 }, 'Queued', { message: 'Queued', submissionId: 's1', undoSeconds: 10 }],
    ['no data', undefined, undefined, { message: 'Email sent', submissionId: undefined, undoSeconds: undefined }],
  ])('sendEmail with %s', async (_label, data, message, expected) => {
    stubFetch(json({ success: true, data, message }));
    expect(await api.sendEmail(MB, {})).toEqual(expected);
  });

  it.each([
    [{ draftId: 'd9' }, { message: 'Draft saved', draftId: 'd9' }],
    [undefined, { message: 'Draft saved', draftId: undefined }],
  ])('saveDraft with data %j', async (data, expected) => {
    stubFetch(json({ success: true, data }));
    expect(await api.saveDraft(MB, { subject: 'x' })).toEqual(expected);
  });

  it.each([
    [{ content: 'keep;', script: 'old' }, 'keep;'],
    [{ script: 'discard;' }, 'discard;'],
    [{}, ''],
  ])('getSieveScript reads %j', async (data, script) => {
    stubFetch(json({ success: true, data }));
    expect(await api.getSieveScript(MB)).toEqual({ script });
  });

  it('createCalendarEvent returns the event with the invitation outcome', async () => {
    stubFetch(json({ success: true, data: { event: { id: 'e1', title: 'Sync' }, invites: { sent: 2, failed: 1 } } }));
    expect(await api.createCalendarEvent(MB, 'c1', {}, new CreateKey())).toEqual({ id: 'e1', title: 'Sync', invites: { sent: 2, failed: 1 } });
  });

  it.each([
    [{ newFilename: '1700000000.M1:2,S' }, { newFilename: '1700000000.M1:2,S' }],
    [undefined, {}],
  ])('setReadStatus answers %j', async (data, expected) => {
    stubFetch(json({ success: true, data }));
    expect(await api.setReadStatus(MB, ID, true, 'INBOX')).toEqual(expected);
  });

  it.each([
    ['getMessage without folder sends only the id', (a: Api) => a.getMessage(MB, ID), `${M}/message?id=${E}`],
    ['deleteMessage without folder has no query', (a: Api) => a.deleteMessage(MB, ID), `${M}/messages/${E}`],
    ['getMessages drops empty values', (a: Api) => a.getMessages(MB, { folder: '', page: 1 }), `${M}/messages?page=1`],
  ])('%s', async (_label, call, path) => {
    const { requests } = stubFetch(json({ success: true, data: DATA }));
    await call(api);
    expect(requests[0].url).toBe(ORIGIN + path);
  });

  it('moveMessage leaves out the source folder and subfolder when not given', async () => {
    const { requests } = stubFetch(json({ success: true }));
    await api.moveMessage(MB, ID, 'Trash');
    expect(JSON.parse(String(requests[0].body))).toEqual({ folder: 'Trash' });
  });

  it('refuses an empty identifier before anything is sent', async () => {
    const { fetchMock } = stubFetch(json({ success: true }));
    await expect(api.setStarred(MB, '', true)).rejects.toMatchObject({ name: 'ApiError', message: 'Missing id' });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('lets a failure of the request layer through in place of its own text', async () => {
    stubFetch(json({ success: false, error: { message: 'Mailbox not found' } }, 404));
    await expect(api.getQuota(MB)).rejects.toMatchObject({ message: 'Mailbox not found', statusCode: 404 });
  });

  it('never puts the password into the failure', async () => {
    stubFetch(json({ success: false }));
    const error = (await api.loginMailbox('u@x.test', 'hunter2-secret').catch((e: unknown) => e)) as Error;
    expect(error.message).toBe('Invalid email or password');
    expect(JSON.stringify({ ...error, message: error.message })).not.toContain('hunter2-secret');
  });
});
