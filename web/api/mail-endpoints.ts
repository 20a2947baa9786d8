// The mail service's endpoints as this client calls them: verb, path, how a reply is checked and
// the text a refused call fails with. ":name" path parts are filled in percent-encoded.
import { ApiError } from './errors';

export type HttpVerb = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

export interface MailEndpoint {
  verb: HttpVerb;
  path: string;
  /** "S": `success` must be true; "S+D": `data` must be there too. */
  check: 'S' | 'S+D';
  failure: string;
  /** The reply's own `message` is shown in place of `failure` when it has one. */
  replyMessageFirst?: boolean;
  /** The outcome text of calls that answer {message}, when the reply has none. */
  done?: string;
  /** Makes a record: sent with the create's key, so a retry after a lost answer makes nothing twice. */
  creates?: true;
}

export const MAILBOX_PATH = '/api/mail/mailboxes/:mailboxId';
const M = MAILBOX_PATH;

export const MAIL_ENDPOINTS = {
  // Sign-in, mailbox and messages
  loginMailbox: { verb: 'POST', path: '/api/mail/auth/login', check: 'S+D', failure: 'Invalid email or password' },
  getDelegatedMailboxes: { verb: 'GET', path: '/api/mail/me/delegated-mailboxes', check: 'S+D', failure: 'Failed to load delegated mailboxes' },
  getMailbox: { verb: 'GET', path: M, check: 'S+D', failure: 'Failed to get mailbox' },
  updateMailbox: { verb: 'PUT', path: M, check: 'S+D', failure: 'Failed to update mailbox' },
  getQuota: { verb: 'GET', path: `${M}/quota`, check: 'S+D', failure: 'Failed to get quota' },
  getMessages: { verb: 'GET', path: `${M}/messages`, check: 'S+D', failure: 'Failed to load messages' },
  getMessage: { verb: 'GET', path: `${M}/message`, check: 'S+D', failure: 'Failed to load message' },
  getChangesSince: { verb: 'GET', path: `${M}/changes`, check: 'S+D', failure: 'Failed to load changes' },
  searchMessages: { verb: 'POST', path: `${M}/search`, check: 'S+D', failure: 'Failed to search messages' },
  setReadStatus: { verb: 'PUT', path: `${M}/messages/:id/read`, check: 'S', failure: 'Failed to update read status' },
  setStarred: { verb: 'PUT', path: `${M}/messages/:id/star`, check: 'S', failure: 'Failed to update star' },
  moveMessage: { verb: 'PUT', path: `${M}/messages/:id/move`, check: 'S', failure: 'Failed to move message', done: 'Message moved' },
  deleteMessage: { verb: 'DELETE', path: `${M}/messages/:id`, check: 'S', failure: 'Failed to delete message', done: 'Message deleted' },
  snoozeMessage: { verb: 'POST', path: `${M}/messages/:id/snooze`, check: 'S', failure: 'Failed to snooze message', done: 'Message snoozed' },
  sendMdn: { verb: 'POST', path: `${M}/mdn/send`, check: 'S', failure: 'Failed to send read receipt', done: 'Receipt sent' },

  // Folders and labels
  getFolders: { verb: 'GET', path: `${M}/folders`, check: 'S+D', failure: 'Failed to load folders' },
  createFolderOnServer: { verb: 'POST', path: `${M}/folders`, check: 'S+D', failure: 'Failed to create folder', creates: true },
  renameFolderOnServer: { verb: 'PUT', path: `${M}/folders/:name`, check: 'S', failure: 'Failed to rename folder', done: 'Folder renamed' },
  deleteFolderOnServer: { verb: 'DELETE', path: `${M}/folders/:name`, check: 'S', failure: 'Failed to delete folder', done: 'Folder deleted' },
  getLabels: { verb: 'GET', path: `${M}/labels`, check: 'S+D', failure: 'Failed to load labels' },
  createLabel: { verb: 'POST', path: `${M}/labels`, check: 'S+D', failure: 'Failed to create label', creates: true },
  updateLabel: { verb: 'PUT', path: `${M}/labels/:labelId`, check: 'S+D', failure: 'Failed to update label' },
  deleteLabel: { verb: 'DELETE', path: `${M}/labels/:labelId`, check: 'S', failure: 'Failed to delete label', done: 'Label deleted' },
  applyLabel: { verb: 'POST', path: `${M}/messages/:id/labels`, check: 'S', failure: 'Failed to apply label', done: 'Label applied' },
  removeLabel: { verb: 'DELETE', path: `${M}/messages/:id/labels/:slug`, check: 'S', failure: 'Failed to remove label', done: 'Label removed' },

  // Sending, drafts and attachments
  sendEmail: { verb: 'POST', path: `${M}/send`, check: 'S', failure: 'Failed to send email', done: 'Email sent' },
  saveDraft: { verb: 'POST', path: `${M}/draft`, check: 'S', failure: 'Failed to save draft', done: 'Draft saved' },
  sendScheduled: { verb: 'POST', path: `${M}/send-scheduled`, check: 'S+D', failure: 'Failed to schedule send' },
  sendConfidential: { verb: 'POST', path: `${M}/confidential`, check: 'S+D', failure: 'Failed to send confidential message' },
  cancelSubmission: { verb: 'POST', path: `${M}/submissions/:submissionId/cancel`, check: 'S', failure: 'Failed to cancel submission', done: 'Submission cancelled' },
  listSubmissions: { verb: 'GET', path: `${M}/submissions`, check: 'S+D', failure: 'Failed to load submissions' },
  uploadAttachment: { verb: 'POST', path: `${M}/attachments`, check: 'S+D', failure: 'Failed to upload attachment' },
  getTemplates: { verb: 'GET', path: `${M}/templates`, check: 'S+D', failure: 'Failed to load templates' },

  // Contacts and calendar
  autocompleteContacts: { verb: 'GET', path: `${M}/contacts/autocomplete`, check: 'S+D', failure: 'Failed to autocomplete contacts' },
  getContacts: { verb: 'GET', path: `${M}/contacts`, check: 'S+D', failure: 'Failed to load contacts' },
  createContact: { verb: 'POST', path: `${M}/contacts`, check: 'S+D', failure: 'Failed to create contact', creates: true },
  updateContact: { verb: 'PUT', path: '/api/mail/contacts/:contactId', check: 'S+D', failure: 'Failed to update contact' },
  deleteContact: { verb: 'DELETE', path: '/api/mail/contacts/:contactId', check: 'S', failure: 'Failed to delete contact', done: 'Contact deleted' },
  getCalendars: { verb: 'GET', path: `${M}/calendars`, check: 'S+D', failure: 'Failed to load calendars' },
  getCalendarEvents: { verb: 'GET', path: `${M}/calendars/:calendarId/events`, check: 'S+D', failure: 'Failed to load calendar events' },
  createCalendarEvent: { verb: 'POST', path: `${M}/calendars/:calendarId/events`, check: 'S+D', failure: 'Failed to create event', replyMessageFirst: true, creates: true },
  updateCalendarEvent: { verb: 'PATCH', path: `${M}/calendars/:calendarId/events/:eventId`, check: 'S', failure: 'Failed to update event', replyMessageFirst: true, done: 'Event updated' },
  deleteCalendarEvent: { verb: 'DELETE', path: `${M}/calendars/:calendarId/events/:eventId`, check: 'S', failure: 'Failed to delete event', replyMessageFirst: true, done: 'Event deleted' },
  sendCalendarRsvp: { verb: 'POST', path: `${M}/calendar-rsvp`, check: 'S', failure: 'Failed to send RSVP', replyMessageFirst: true, done: 'RSVP sent' },

  // Rules, blocking, forwarding, vacation and remote accounts
  getFilters: { verb: 'GET', path: `${M}/filters`, check: 'S+D', failure: 'Failed to load filters' },
  createFilter: { verb: 'POST', path: `${M}/filters`, check: 'S+D', failure: 'Failed to create filter', creates: true },
  deleteFilter: { verb: 'DELETE', path: '/api/mail/filters/:filterId', check: 'S', failure: 'Failed to delete filter', done: 'Filter deleted' },
  importFilters: { verb: 'POST', path: `${M}/filters/import`, check: 'S+D', failure: 'Failed to import filters', creates: true },
  getBlocklist: { verb: 'GET', path: `${M}/blocklist`, check: 'S+D', failure: 'Failed to load blocklist' },
  createBlock: { verb: 'POST', path: `${M}/blocklist`, check: 'S+D', failure: 'Failed to block', creates: true },
  deleteBlock: { verb: 'DELETE', path: '/api/mail/blocklist/:blockId', check: 'S', failure: 'Failed to unblock', done: 'Unblocked' },
  getForwarding: { verb: 'GET', path: `${M}/forwarding`, check: 'S+D', failure: 'Failed to load forwarding' },
  requestForwardingVerification: { verb: 'POST', path: `${M}/forwarding/request`, check: 'S+D', failure: 'Failed to send verification code', replyMessageFirst: true },
  verifyForwardingCode: { verb: 'POST', path: `${M}/forwarding/verify`, check: 'S+D', failure: 'Failed to verify code', replyMessageFirst: true },
  disableForwarding: { verb: 'DELETE', path: `${M}/forwarding`, check: 'S', failure: 'Failed to disable forwarding', replyMessageFirst: true, done: 'Forwarding disabled' },
  getVacation: { verb: 'GET', path: `${M}/vacation`, check: 'S+D', failure: 'Failed to load vacation settings' },
  updateVacation: { verb: 'PUT', path: `${M}/vacation`, check: 'S', failure: 'Failed to update vacation settings', replyMessageFirst: true },
  listRemoteAccounts: { verb: 'GET', path: `${M}/remote-accounts`, check: 'S+D', failure: 'Failed to load remote accounts' },
  createRemoteAccount: { verb: 'POST', path: `${M}/remote-accounts`, check: 'S+D', failure: 'Failed to create remote account', replyMessageFirst: true, creates: true },
  updateRemoteAccount: { verb: 'PUT', path: `${M}/remote-accounts/:accountId`, check: 'S+D', failure: 'Failed to update remote account', replyMessageFirst: true },
  deleteRemoteAccount: { verb: 'DELETE', path: `${M}/remote-accounts/:accountId`, check: 'S', failure: 'Failed to delete remote account', replyMessageFirst: true, done: 'Remote account deleted' },
  pollRemoteAccountNow: { verb: 'POST', path: `${M}/remote-accounts/:accountId/poll`, check: 'S+D', failure: 'Failed to poll remote account', replyMessageFirst: true },

  // Settings, identities, Sieve, masked aliases and delegates
  getUserSettings: { verb: 'GET', path: `${M}/settings`, check: 'S+D', failure: 'Failed to load user settings' },
  updateUserSettings: { verb: 'PUT', path: `${M}/settings`, check: 'S+D', failure: 'Failed to update user settings' },
  getIdentities: { verb: 'GET', path: `${M}/identities`, check: 'S+D', failure: 'Failed to load identities' },
  getSieveScript: { verb: 'GET', path: `${M}/sieve`, check: 'S+D', failure: 'Failed to load sieve script' },
  updateSieveScript: { verb: 'PUT', path: `${M}/sieve`, check: 'S', failure: 'Failed to update sieve script', done: 'Sieve script updated' },
  listMaskedAliases: { verb: 'GET', path: `${M}/masked-aliases`, check: 'S+D', failure: 'Failed to load masked aliases' },
  createMaskedAlias: { verb: 'POST', path: `${M}/masked-aliases`, check: 'S+D', failure: 'Failed to create masked alias', creates: true },
  updateMaskedAlias: { verb: 'PUT', path: `${M}/masked-aliases/:aliasId`, check: 'S+D', failure: 'Failed to update masked alias' },
  deleteMaskedAlias: { verb: 'DELETE', path: `${M}/masked-aliases/:aliasId`, check: 'S', failure: 'Failed to delete masked alias', done: 'Masked alias deleted' },
  listDelegates: { verb: 'GET', path: `${M}/delegates`, check: 'S+D', failure: 'Failed to load delegates' },
  addDelegate: { verb: 'POST', path: `${M}/delegates`, check: 'S+D', failure: 'Failed to add delegate', creates: true },
  revokeDelegate: { verb: 'POST', path: '/api/mail/delegates/:delegateId/revoke', check: 'S+D', failure: 'Failed to revoke delegate' },

  // AI assistance
  getAiConfig: { verb: 'GET', path: '/api/mail/ai/config', check: 'S+D', failure: 'Failed to load AI config' },
  getAiUsage: { verb: 'GET', path: '/api/mail/ai/usage', check: 'S+D', failure: 'Failed to load AI usage' },
  aiDraftReply: { verb: 'POST', path: `${M}/ai/draft-reply`, check: 'S+D', failure: 'Failed to generate AI draft' },
  aiTranslate: { verb: 'POST', path: `${M}/ai/translate`, check: 'S+D', failure: 'Failed to translate' },
  aiDetectLanguage: { verb: 'POST', path: `${M}/ai/detect-language`, check: 'S+D', failure: 'Failed to detect language' },
  aiSummarize: { verb: 'POST', path: `${M}/ai/summarize`, check: 'S+D', failure: 'Failed to summarize' },
  aiAdjustTone: { verb: 'POST', path: `${M}/ai/adjust-tone`, check: 'S+D', failure: 'Failed to adjust tone' },

  // Phone shell only
  registerPushDevice: { verb: 'POST', path: `${M}/push-devices`, check: 'S', failure: 'Failed to register push device' },
  unregisterPushDevice: { verb: 'DELETE', path: `${M}/push-devices/:deviceToken`, check: 'S', failure: 'Failed to unregister push device' },
} as const satisfies Record<string, MailEndpoint>;

export type MailEndpointName = keyof typeof MAIL_ENDPOINTS;

export type PathParams = Record<string, string | number>;

/** Fills the ":name" parts of a path; every identifier is percent-encoded, whatever it holds. */
export function expandPath(template: string, params: PathParams): string {
  return template.replace(/:([A-Za-z]+)/g, (_match, name: string) => {
    const value = params[name];
    // An empty identifier would silently address another resource ("M//read").
    if (value === undefined || value === '') throw new ApiError(`Missing ${name}`);
    return encodeURIComponent(String(value));
  });
}
