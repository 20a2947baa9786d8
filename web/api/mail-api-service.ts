// The client's whole vocabulary of the mail service: one method per endpoint. Each method builds
// its request from the endpoint table, checks the reply envelope and returns what callers read.
import { BaseApiService, buildQueryParams, type QueryValue } from './base-api-service';
import { CreateKey, IDEMPOTENCY_HEADER } from './create-key';
import { ApiError, type ApiEnvelope } from './errors';
import type { RequestBody } from './http-client';
import {
  MAIL_ENDPOINTS,
  MAILBOX_PATH,
  expandPath,
  type MailEndpoint,
  type MailEndpointName,
  type PathParams,
} from './mail-endpoints';
import { endpointDoneText, endpointFailureText, knownServiceText } from './request-texts';
import {
  downloadExport,
  downloadFile,
  downloadMbox,
  type MboxDownloadOptions,
  fetchConfidential,
  fetchRawMessage,
  uploadMbox,
} from './mail-transfers';
import type {
  ApiRecord,
  DelegatedMailbox,
  DownloadResult,
  DraftInput,
  DraftResult,
  GetMessageOptions,
  LoginResult,
  MailboxQuota,
  MboxImportOptions,
  MboxImportResult,
  MessageResult,
  MessagesQuery,
  SearchRequest,
  SendResult,
  ShellPickedFile,
  TransferProgress,
} from './mail-types';

interface CallPayload {
  body?: RequestBody;
  query?: Record<string, QueryValue>;
  /** The create's key; every endpoint that makes a record is sent with one. */
  key?: CreateKey;
}

function failureText(name: MailEndpointName, endpoint: MailEndpoint, envelope: ApiEnvelope): string {
  return (endpoint.replyMessageFirst && envelope.message && knownServiceText(envelope.message)) || endpointFailureText(name);
}

function isEmptyAddressList(value: unknown): boolean {
  return value === undefined || value === null || value === ''
    || (Array.isArray(value) && value.length === 0);
}

export class MailApiService extends BaseApiService {
  /** Sends the endpoint's request and refuses a reply the endpoint's check does not accept. */
  private async call<T = ApiRecord>(
    name: MailEndpointName,
    params: PathParams = {},
    payload: CallPayload = {},
  ): Promise<ApiEnvelope<T>> {
    const endpoint: MailEndpoint = MAIL_ENDPOINTS[name];
    const path = expandPath(endpoint.path, params) + (payload.query ? buildQueryParams(payload.query) : '');
    if (endpoint.creates && !payload.key) throw new ApiError(`${name} needs the key of its create`);
    const key = payload.key;
    return key
      ? key.run((value) => this.checked<T>(name, endpoint, path, payload.body, { [IDEMPOTENCY_HEADER]: value }))
      : this.checked<T>(name, endpoint, path, payload.body);
  }

  /** One request and its envelope check. */
  private async checked<T>(
    name: MailEndpointName,
    endpoint: MailEndpoint,
    path: string,
    body: RequestBody,
    headers?: Record<string, string>,
  ): Promise<ApiEnvelope<T>> {
    const envelope = await this.makeRequest<T>(endpoint.verb, path, body, headers);
    const missingData = endpoint.check === 'S+D' && (envelope.data === undefined || envelope.data === null);
    if (!envelope.success || missingData) {
      throw new ApiError(failureText(name, endpoint, envelope), undefined, envelope.error?.details);
    }
    return envelope;
  }

  private async data<T = ApiRecord>(name: MailEndpointName, params?: PathParams, payload?: CallPayload): Promise<T> {
    return (await this.call<T>(name, params, payload)).data as T;
  }

  private async outcome(
    name: MailEndpointName,
    params?: PathParams,
    payload?: CallPayload,
    done: string = endpointDoneText(name),
  ): Promise<MessageResult> {
    const envelope = await this.call(name, params, payload);
    return { message: envelope.message ? knownServiceText(envelope.message) : done };
  }

  // Sign-in, mailbox and messages

  loginMailbox(email: string, password: string): Promise<LoginResult> {
    return this.data('loginMailbox', {}, { body: { email, password } });
  }

  getDelegatedMailboxes(): Promise<{ delegatedMailboxes: DelegatedMailbox[] }> {
    return this.data('getDelegatedMailboxes');
  }

  getMailbox<T = ApiRecord>(mailboxId: string): Promise<{ mailbox: T }> {
    return this.data('getMailbox', { mailboxId });
  }

  updateMailbox(mailboxId: string, record: { displayName?: string }): Promise<ApiRecord> {
    return this.data('updateMailbox', { mailboxId }, { body: record });
  }

  getQuota(mailboxId: string): Promise<MailboxQuota> {
    return this.data('getQuota', { mailboxId });
  }

  getMessages<M = ApiRecord>(
    mailboxId: string,
    query: MessagesQuery = {},
  ): Promise<{ messages: M[]; pagination: { total: number } & ApiRecord }> {
    return this.data('getMessages', { mailboxId }, { query: { ...query } });
  }

  getMessage<M = ApiRecord>(
    mailboxId: string,
    id: string,
    folder?: string,
    subfolder?: string,
    options: GetMessageOptions = {},
  ): Promise<{ message: M }> {
    return this.data('getMessage', { mailboxId }, {
      query: { id, folder, subfolder, peek: options.peek ? '1' : undefined },
    });
  }

  getChangesSince<T = ApiRecord>(mailboxId: string, since?: string): Promise<T> {
    return this.data('getChangesSince', { mailboxId }, { query: { since } });
  }

  searchMessages<M = ApiRecord>(mailboxId: string, body: SearchRequest): Promise<{ messages: M[] }> {
    return this.data('searchMessages', { mailboxId }, { body: { folder: 'anywhere', limit: 100, ...body } });
  }

  async setReadStatus(
    mailboxId: string,
    id: string,
    read: boolean,
    folder: string,
  ): Promise<{ newFilename?: string } & ApiRecord> {
    const envelope = await this.call<{ newFilename?: string } & ApiRecord>(
      'setReadStatus', { mailboxId, id }, { body: { read, folder } },
    );
    return envelope.data ?? {};
  }

  setStarred(mailboxId: string, id: string, starred: boolean): Promise<MessageResult> {
    // untranslated: stands in for the service's own reply text; screens show their own.
    return this.outcome('setStarred', { mailboxId, id }, { body: { starred } }, starred ? 'Starred' : 'Unstarred');
  }

  moveMessage(
    mailboxId: string,
    id: string,
    folder: string,
    sourceFolder?: string,
    subfolder?: string,
  ): Promise<MessageResult> {
    const body: ApiRecord = { folder };
    if (sourceFolder) body.sourceFolder = sourceFolder;
    if (subfolder) body.subfolder = subfolder;
    return this.outcome('moveMessage', { mailboxId, id }, { body });
  }

  deleteMessage(mailboxId: string, id: string, folder?: string): Promise<MessageResult> {
    return this.outcome('deleteMessage', { mailboxId, id }, { query: { folder } });
  }

  snoozeMessage(mailboxId: string, id: string, awakenAtIso: string, folder: string): Promise<MessageResult> {
    return this.outcome('snoozeMessage', { mailboxId, id }, { body: { awakenAtIso, folder } });
  }

  sendMdn(
    mailboxId: string,
    body: { originalMessageId: string; dispositionNotificationTo: string; originalSubject?: string },
  ): Promise<MessageResult> {
    return this.outcome('sendMdn', { mailboxId }, { body });
  }

  // Folders and labels

  getFolders<F = ApiRecord>(mailboxId: string): Promise<{ folders: F[] }> {
    return this.data('getFolders', { mailboxId });
  }

  createFolderOnServer(mailboxId: string, name: string, key: CreateKey): Promise<ApiRecord> {
    return this.data('createFolderOnServer', { mailboxId }, { body: { name }, key });
  }

  renameFolderOnServer(mailboxId: string, name: string, newName: string): Promise<MessageResult> {
    return this.outcome('renameFolderOnServer', { mailboxId, name }, { body: { name: newName } });
  }

  deleteFolderOnServer(mailboxId: string, name: string): Promise<MessageResult> {
    return this.outcome('deleteFolderOnServer', { mailboxId, name });
  }

  getLabels<L = ApiRecord>(mailboxId: string): Promise<{ labels: L[] }> {
    return this.data('getLabels', { mailboxId });
  }

  createLabel<L = ApiRecord>(mailboxId: string, record: object, key: CreateKey): Promise<{ label: L }> {
    return this.data('createLabel', { mailboxId }, { body: record, key });
  }

  updateLabel<L = ApiRecord>(mailboxId: string, labelId: string, patch: object): Promise<{ label: L }> {
    return this.data('updateLabel', { mailboxId, labelId }, { body: patch });
  }

  deleteLabel(mailboxId: string, labelId: string): Promise<MessageResult> {
    return this.outcome('deleteLabel', { mailboxId, labelId });
  }

  applyLabel(mailboxId: string, id: string, slug: string): Promise<MessageResult> {
    return this.outcome('applyLabel', { mailboxId, id }, { body: { slug } });
  }

  removeLabel(mailboxId: string, id: string, slug: string): Promise<MessageResult> {
    return this.outcome('removeLabel', { mailboxId, id, slug });
  }

  // Sending, drafts and attachments

  async sendEmail(mailboxId: string, message: object): Promise<SendResult> {
    const envelope = await this.call<{ submissionId?: string; undoSeconds?: number; holdForSeconds?: number }>(
      'sendEmail', { mailboxId }, { body: message },
    );
    const data = envelope.data;
    // untranslated: stands in for the service's own reply text; screens show their own.
    return {
      message: envelope.message ? knownServiceText(envelope.message) : endpointDoneText('sendEmail'),
      submissionId: data?.submissionId,
      undoSeconds: data?.undoSeconds ?? data?.holdForSeconds,
    };
  }

  async saveDraft(mailboxId: string, draft: DraftInput): Promise<DraftResult> {
    const body: ApiRecord = { ...draft };
    for (const field of ['to', 'cc', 'bcc']) {
      if (isEmptyAddressList(body[field])) delete body[field];
    }
    const envelope = await this.call<{ draftId?: string }>('saveDraft', { mailboxId }, { body });
    // untranslated: stands in for the service's own reply text; screens show their own.
    return { message: envelope.message ? knownServiceText(envelope.message) : endpointDoneText('saveDraft'), draftId: envelope.data?.draftId };
  }

  sendScheduled(mailboxId: string, message: object): Promise<ApiRecord> {
    return this.data('sendScheduled', { mailboxId }, { body: message });
  }

  sendConfidential(mailboxId: string, message: object): Promise<ApiRecord> {
    return this.data('sendConfidential', { mailboxId }, { body: message });
  }

  /** A service that keeps the cancelled message as a draft names it, so the composer can edit that one. */
  async cancelSubmission(mailboxId: string, submissionId: string): Promise<MessageResult & { draftId?: string }> {
    const envelope = await this.call<{ draftId?: unknown }>('cancelSubmission', { mailboxId, submissionId }, { body: {} });
    const draftId = envelope.data?.draftId;
    // untranslated: stands in for the service's own reply text; screens show their own.
    return { message: envelope.message ? knownServiceText(envelope.message) : endpointDoneText('cancelSubmission'), ...(typeof draftId === 'string' && draftId ? { draftId } : {}) };
  }

  listSubmissions<S = ApiRecord>(mailboxId: string): Promise<{ submissions: S[] }> {
    return this.data('listSubmissions', { mailboxId });
  }

  /** Every submission of the message with this Message-ID, whatever became of it. */
  async findSubmissions<S = ApiRecord>(mailboxId: string, messageId: string): Promise<S[]> {
    return (await this.data<{ submissions: S[] }>('listSubmissions', { mailboxId }, { query: { messageId } })).submissions;
  }

  uploadAttachment(mailboxId: string, file: File): Promise<{ blobId: string; type: string; size: number }> {
    const form = new FormData();
    form.append('file', file, file.name);
    return this.data('uploadAttachment', { mailboxId }, { body: form });
  }

  getTemplates<T = ApiRecord>(mailboxId: string): Promise<{ templates: T[] }> {
    return this.data('getTemplates', { mailboxId });
  }

  // Contacts and calendar

  autocompleteContacts(
    mailboxId: string,
    text: string,
    limit = 10,
  ): Promise<{ contacts: { email: string; name?: string }[] }> {
    return this.data('autocompleteContacts', { mailboxId }, { query: { q: text, limit } });
  }

  getContacts<C = ApiRecord>(mailboxId: string, query?: Record<string, QueryValue>): Promise<{ contacts: C[] }> {
    return this.data('getContacts', { mailboxId }, { query });
  }

  createContact(mailboxId: string, record: object, key: CreateKey): Promise<ApiRecord> {
    return this.data('createContact', { mailboxId }, { body: record, key });
  }

  updateContact(contactId: string, record: object): Promise<ApiRecord> {
    return this.data('updateContact', { contactId }, { body: record });
  }

  deleteContact(contactId: string): Promise<MessageResult> {
    return this.outcome('deleteContact', { contactId });
  }

  getCalendars<C = ApiRecord>(mailboxId: string): Promise<{ calendars: C[]; enabled?: boolean }> {
    return this.data('getCalendars', { mailboxId });
  }

  getCalendarEvents<E = ApiRecord>(
    mailboxId: string,
    calendarId: string,
    rangeStart: string,
    rangeEnd: string,
  ): Promise<{ events: E[] }> {
    return this.data('getCalendarEvents', { mailboxId, calendarId }, { query: { rangeStart, rangeEnd } });
  }

  async createCalendarEvent<E extends object = ApiRecord>(
    mailboxId: string,
    calendarId: string,
    event: object,
    key: CreateKey,
  ): Promise<E & { invites?: { sent: number; failed: number } }> {
    const data = await this.data<{ event?: E; invites?: { sent: number; failed: number } }>(
      'createCalendarEvent', { mailboxId, calendarId }, { body: event, key },
    );
    return { ...(data.event as E), invites: data.invites };
  }

  updateCalendarEvent(mailboxId: string, calendarId: string, eventId: string, event: object): Promise<MessageResult> {
    return this.outcome('updateCalendarEvent', { mailboxId, calendarId, eventId }, { body: event });
  }

  deleteCalendarEvent(mailboxId: string, calendarId: string, eventId: string): Promise<MessageResult> {
    return this.outcome('deleteCalendarEvent', { mailboxId, calendarId, eventId });
  }

  sendCalendarRsvp(mailboxId: string, body: object): Promise<MessageResult> {
    return this.outcome('sendCalendarRsvp', { mailboxId }, { body });
  }

  // Rules, blocking, forwarding, vacation and remote accounts

  getFilters<F = ApiRecord>(mailboxId: string): Promise<{ filters: F[] }> {
    return this.data('getFilters', { mailboxId });
  }

  createFilter<F = ApiRecord>(mailboxId: string, rule: object, key: CreateKey): Promise<{ filter: F }> {
    return this.data('createFilter', { mailboxId }, { body: rule, key });
  }

  deleteFilter(filterId: string): Promise<MessageResult> {
    return this.outcome('deleteFilter', { filterId });
  }

  importFilters(mailboxId: string, xml: string, key: CreateKey): Promise<ApiRecord> {
    return this.data('importFilters', { mailboxId }, { body: { xml }, key });
  }

  getBlocklist<B = ApiRecord>(mailboxId: string): Promise<{ blockedEmails: B[]; blockedDomains: B[] }> {
    return this.data('getBlocklist', { mailboxId });
  }

  createBlock(
    mailboxId: string,
    record: { blockType: 'email' | 'domain'; value: string },
    key: CreateKey,
  ): Promise<{ block: { _id: string } & ApiRecord }> {
    return this.data('createBlock', { mailboxId }, { body: record, key });
  }

  deleteBlock(blockId: string): Promise<MessageResult> {
    return this.outcome('deleteBlock', { blockId });
  }

  getForwarding<F = ApiRecord>(mailboxId: string): Promise<{ forwarding: F; pending?: ApiRecord[] }> {
    return this.data('getForwarding', { mailboxId });
  }

  requestForwardingVerification(mailboxId: string, body: { address: string; disposition: string }): Promise<ApiRecord> {
    return this.data('requestForwardingVerification', { mailboxId }, { body });
  }

  verifyForwardingCode<F = ApiRecord>(mailboxId: string, body: { address: string; code: string }): Promise<{ forwarding: F }> {
    return this.data('verifyForwardingCode', { mailboxId }, { body });
  }

  disableForwarding(mailboxId: string): Promise<MessageResult> {
    return this.outcome('disableForwarding', { mailboxId });
  }

  getVacation<V = ApiRecord>(mailboxId: string): Promise<{ vacation: V; contactsOnly?: boolean; orgOnly?: boolean }> {
    return this.data('getVacation', { mailboxId });
  }

  async updateVacation(mailboxId: string, body: object): Promise<ApiRecord> {
    return (await this.call('updateVacation', { mailboxId }, { body })).data ?? {};
  }

  listRemoteAccounts<A = ApiRecord>(mailboxId: string): Promise<{ accounts: A[] }> {
    return this.data('listRemoteAccounts', { mailboxId });
  }

  createRemoteAccount(mailboxId: string, record: object, key: CreateKey): Promise<ApiRecord> {
    return this.data('createRemoteAccount', { mailboxId }, { body: record, key });
  }

  updateRemoteAccount(mailboxId: string, accountId: string, record: object): Promise<ApiRecord> {
    return this.data('updateRemoteAccount', { mailboxId, accountId }, { body: record });
  }

  deleteRemoteAccount(mailboxId: string, accountId: string): Promise<MessageResult> {
    return this.outcome('deleteRemoteAccount', { mailboxId, accountId });
  }

  pollRemoteAccountNow(mailboxId: string, accountId: string): Promise<ApiRecord> {
    return this.data('pollRemoteAccountNow', { mailboxId, accountId }, { body: {} });
  }

  // Settings, identities, Sieve, masked aliases and delegates

  getUserSettings<S = ApiRecord>(mailboxId: string): Promise<{ settings: S }> {
    return this.data('getUserSettings', { mailboxId });
  }

  updateUserSettings<S = ApiRecord>(mailboxId: string, settings: object): Promise<{ settings: S }> {
    return this.data('updateUserSettings', { mailboxId }, { body: settings });
  }

  getIdentities<I = ApiRecord>(mailboxId: string): Promise<{ identities: I[] }> {
    return this.data('getIdentities', { mailboxId });
  }

  async getSieveScript(mailboxId: string): Promise<{ script: string }> {
    const data = await this.data<{ content?: string; script?: string }>('getSieveScript', { mailboxId });
    return { script: data.content ?? data.script ?? '' };
  }

  updateSieveScript(mailboxId: string, content: string): Promise<MessageResult> {
    return this.outcome('updateSieveScript', { mailboxId }, { body: { content } });
  }

  listMaskedAliases<A = ApiRecord>(mailboxId: string): Promise<{ aliases: A[] }> {
    return this.data('listMaskedAliases', { mailboxId });
  }

  createMaskedAlias<A = ApiRecord>(mailboxId: string, record: { label?: string }, key: CreateKey): Promise<{ alias: A; address: string }> {
    return this.data('createMaskedAlias', { mailboxId }, { body: { label: '', ...record }, key });
  }

  updateMaskedAlias<A = ApiRecord>(mailboxId: string, aliasId: string, patch: object): Promise<{ alias: A }> {
    return this.data('updateMaskedAlias', { mailboxId, aliasId }, { body: patch });
  }

  deleteMaskedAlias(mailboxId: string, aliasId: string): Promise<MessageResult> {
    return this.outcome('deleteMaskedAlias', { mailboxId, aliasId });
  }

  listDelegates<D = ApiRecord>(mailboxId: string): Promise<{ delegates: D[] }> {
    return this.data('listDelegates', { mailboxId });
  }

  addDelegate(mailboxId: string, record: { delegateEmail: string; permissions: unknown }, key: CreateKey): Promise<ApiRecord> {
    return this.data('addDelegate', { mailboxId }, { body: record, key });
  }

  revokeDelegate(delegateId: string): Promise<ApiRecord> {
    return this.data('revokeDelegate', { delegateId });
  }

  // AI assistance

  getAiConfig<T = ApiRecord>(): Promise<T> {
    return this.data('getAiConfig');
  }

  getAiUsage<T = ApiRecord>(): Promise<T> {
    return this.data('getAiUsage');
  }

  aiDraftReply<T = ApiRecord>(mailboxId: string, request: object): Promise<T> {
    return this.data('aiDraftReply', { mailboxId }, { body: request });
  }

  aiTranslate<T = ApiRecord>(mailboxId: string, request: object): Promise<T> {
    return this.data('aiTranslate', { mailboxId }, { body: request });
  }

  aiDetectLanguage(mailboxId: string, request: { text: string }): Promise<{ language: string }> {
    return this.data('aiDetectLanguage', { mailboxId }, { body: request });
  }

  aiSummarize<T = ApiRecord>(mailboxId: string, request: object): Promise<T> {
    return this.data('aiSummarize', { mailboxId }, { body: request });
  }

  aiAdjustTone<T = ApiRecord>(mailboxId: string, request: object): Promise<T> {
    return this.data('aiAdjustTone', { mailboxId }, { body: request });
  }

  // Phone shell only

  async registerPushDevice(
    mailboxId: string,
    body: { token: string; platform: string; appVersion: string },
  ): Promise<void> {
    await this.call('registerPushDevice', { mailboxId }, { body });
  }

  async unregisterPushDevice(mailboxId: string, deviceToken: string): Promise<void> {
    await this.call('unregisterPushDevice', { mailboxId, deviceToken });
  }

  // Direct transfers

  private mailboxUrl(mailboxId: string, rest: string, params: PathParams = {}): string {
    return this.http.baseURL + expandPath(MAILBOX_PATH + rest, { ...params, mailboxId });
  }

  downloadAttachment(mailboxId: string, blobId: string, filename?: string): Promise<DownloadResult> {
    const query = filename ? `?name=${encodeURIComponent(filename)}` : '';
    return downloadFile(this.mailboxUrl(mailboxId, '/attachments/:blobId/download', { blobId }) + query);
  }

  /** The message exactly as stored, or nothing when the service did not answer with one. */
  getRawMessage(mailboxId: string, id: string): Promise<Uint8Array | undefined> {
    return fetchRawMessage(this.mailboxUrl(mailboxId, '/messages/:id/raw', { id }));
  }

  exportFiltersUrl(mailboxId: string): string {
    return this.mailboxUrl(mailboxId, '/filters/export');
  }

  downloadFiltersExport(mailboxId: string): Promise<Blob> {
    return downloadExport(this.exportFiltersUrl(mailboxId));
  }

  /** `options.open` streams the file where this platform keeps downloads; `signal` cancels. */
  downloadMboxExport(mailboxId: string, folder: string, onProgress?: TransferProgress, options?: MboxDownloadOptions): Promise<void> {
    const url = `${this.mailboxUrl(mailboxId, '/export-mbox')}?${new URLSearchParams({ folder })}`;
    return downloadMbox(url, folder, onProgress, options);
  }

  /** `file` is the page's own file, or one picked in the desktop shell (with `options.shell`). */
  uploadMboxImport(
    mailboxId: string,
    file: File | ShellPickedFile,
    folder: string,
    onProgress?: TransferProgress,
    options?: MboxImportOptions,
  ): Promise<MboxImportResult> {
    return uploadMbox(this.mailboxUrl(mailboxId, '/import-mbox'), file, folder, onProgress, options);
  }

  getConfidential<T = ApiRecord>(token: string, passcode?: string): Promise<T> {
    const query = passcode ? `?passcode=${encodeURIComponent(passcode)}` : '';
    return fetchConfidential<T>(
      `${this.http.baseURL}${expandPath('/api/mail/confidential/:token', { token })}${query}`,
    );
  }
}

export const mailApi = new MailApiService();
