// Every create the interface sends, for the suite of creates whose answer is lost: how the user
// makes it, where the screen says its outcome is unknown, how the user tries again, and how many
// of it the service and the screen hold.
import type { Locator, Page } from 'playwright-core';
import { mailboxApi } from '../harness/mail-page';
import type { MailServiceControl } from '../harness/mail-service';
import { openSection } from '../settings/settings-page';
import { reloadInbox, toast } from './change-row';
import { eventsOf, openInvitation, openTool, today } from './people-rows';
import { SETTINGS_CHANGES, openAliases, openDelegates, openRemoteAccounts, openRules } from './settings-rows';

export interface LostCreateRow {
  /** Loads the screen it starts on, types the values and presses what sends the create; answers what names the record. */
  trigger(page: Page, origin: string, service: MailServiceControl): Promise<string>;
  /** The path the create is sent to (the lost answer meets only its POST). */
  path: string;
  /** The unknown outcome, as the screen words it. */
  unconfirmed: string;
  /** Where it shows when not in a toast (a form or dialog line). */
  unconfirmedAt?: (page: Page) => Locator;
  /** The user's retry: the toast's "Try again" unless the form's own button is the way. */
  retry?: (page: Page, id: string) => Promise<void>;
  /** What the screen shows once the retry was confirmed. */
  done(page: Page, id: string): Locator;
  /** How many of the record the service holds. */
  made(page: Page, id: string): Promise<number>;
  /** How many of it the screen shows when opened anew. */
  shown(page: Page, origin: string, id: string): Promise<number>;
}

const fresh = (stem: string) => `${stem}-${Date.now().toString(36)}`;
const unconfirmed = (what: string, twice = "it won't be added twice") => `Couldn't confirm ${what}. Try again: ${twice}.`;
const settingsRow = (name: 'createFilter' | 'createRemoteAccount' | 'addDelegate') => SETTINGS_CHANGES.rows[name]!;

const sidebar = (page: Page) => page.locator('[data-testid="mail-folder-sidebar"]');
const ruleCards = (page: Page, subject: string) => page.locator('[data-testid="rule-card"]', { hasText: subject });
const blockedRows = (page: Page, address: string) => page.locator('[data-testid="blocked-row"]', { hasText: address });
const filtersWith = async (page: Page, subject: string) =>
  (await mailboxApi<{ filters: { conditions?: { value?: string }[] }[] }>(page, '/filters')).filters
    .filter((rule) => rule.conditions?.some((condition) => condition.value === subject)).length;
const rulesXml = (subject: string) => Buffer.from(
  `<mailFilters version="1"><filter><condition field="subject" operator="contains" value="${subject}"/><action type="star"/></filter></mailFilters>`,
);
const importRules = (page: Page, subject: string) =>
  page.locator('[data-part="rules-file"]').setInputFiles({ name: 'rules.xml', mimeType: 'application/xml', buffer: rulesXml(subject) });

/** Events of the invitation already in the calendar before the row, by its summary. */
const eventsBefore = new Map<string, number>();
/** Masked aliases the mailbox had before the row, by the row's id. */
const aliasesBefore = new Map<string, number>();
const aliasCount = async (page: Page) => (await mailboxApi<{ aliases: unknown[] }>(page, '/masked-aliases')).aliases.length;

export const LOST_CREATES: Record<string, LostCreateRow> = {
  createContact: {
    trigger: async (page) => {
      const email = `${fresh('lost.contact')}@example.com`;
      await openTool(page, 'contacts');
      await page.fill('#contact-firstName', 'Lost');
      await page.fill('#contact-lastName', 'Answer');
      await page.fill('#contact-email', email);
      await page.click('.contacts-submit');
      return email;
    },
    path: '/contacts',
    unconfirmed: unconfirmed('the contact was saved'),
    done: (page) => toast(page, 'Contact added'),
    made: async (page, email) => (await mailboxApi<{ contacts: { email?: string }[] }>(page, '/contacts')).contacts.filter((c) => c.email === email).length,
    shown: async (page, _origin, email) => {
      await openTool(page, 'contacts');
      return page.locator('.contact-row', { hasText: email }).count();
    },
  },
  createCalendarEvent: {
    trigger: async (page) => {
      const title = fresh('Lost planning');
      const day = await today(page);
      await openTool(page, 'calendar');
      await page.click('.calendar-create');
      await page.locator('.calendar-editor').waitFor();
      await page.fill('#calendar-event-title', title);
      await page.fill('#calendar-event-start', `${day}T10:00`);
      await page.fill('#calendar-event-end', `${day}T11:00`);
      await page.click('.calendar-editor-save');
      return title;
    },
    path: '/events',
    unconfirmed: unconfirmed('the event was saved'),
    unconfirmedAt: (page) => page.locator('.calendar-editor-error'),
    // The editor stays open with what was typed: its Save is the retry.
    retry: (page) => page.click('.calendar-editor-save'),
    done: (page) => toast(page, 'Event created'),
    made: async (page, title) => (await eventsOf(page)).filter((event) => event.title === title).length,
    shown: async (page, _origin, title) => {
      await openTool(page, 'calendar');
      return page.locator('.calendar-chip', { hasText: title }).count();
    },
  },
  'createCalendarEvent from an invitation': {
    trigger: async (page) => {
      await openInvitation(page);
      const summary = (await page.locator('[data-invite-summary]').first().textContent())!.trim();
      eventsBefore.set(summary, (await eventsOf(page)).filter((event) => event.title === summary).length);
      await page.locator('[data-invite] [data-invite-add]').click();
      return summary;
    },
    path: '/events',
    unconfirmed: unconfirmed('the invitation was added to your calendar'),
    done: (page) => toast(page, 'Added to calendar'),
    made: async (page, summary) => (await eventsOf(page)).filter((event) => event.title === summary).length - eventsBefore.get(summary)!,
    // A new page knows nothing of the earlier press: adding again, and accepting, still add nothing.
    shown: async (page, _origin, summary) => {
      await openInvitation(page);
      await page.locator('[data-invite] [data-invite-add]').click();
      await toast(page, 'Added to calendar').waitFor();
      await page.locator('[data-invite] [data-rsvp="ACCEPTED"]').click();
      await toast(page, 'Accepted sent').waitFor();
      await page.waitForLoadState('networkidle');
      return (await eventsOf(page)).filter((event) => event.title === summary).length - eventsBefore.get(summary)!;
    },
  },
  createFolderOnServer: {
    trigger: async (page) => {
      const name = `Lost Folder ${Date.now().toString(36)}`;
      await reloadInbox(page);
      await sidebar(page).locator('[data-action="create-folder"]').click();
      await page.fill('input[placeholder="New folder name"]', name);
      await page.press('input[placeholder="New folder name"]', 'Enter');
      return name;
    },
    path: '/folders',
    unconfirmed: unconfirmed('the folder was created', "it won't be created twice"),
    done: (page) => toast(page, 'Folder created'),
    made: async (page, name) => (await mailboxApi<{ folders: { name: string }[] }>(page, '/folders')).folders.filter((f) => f.name === name).length,
    shown: async (page, _origin, name) => {
      await reloadInbox(page);
      return sidebar(page).getByText(name, { exact: true }).count();
    },
  },
  createLabel: {
    trigger: async (page) => {
      const name = `Lost label ${Date.now().toString(36)}`;
      await reloadInbox(page);
      await sidebar(page).locator('[data-action="create-label"]').click();
      await page.fill('input[placeholder="New label name"]', name);
      await page.press('input[placeholder="New label name"]', 'Enter');
      return name;
    },
    path: '/labels',
    unconfirmed: unconfirmed('the label was created', "it won't be created twice"),
    done: (page) => toast(page, 'Label created'),
    made: async (page, name) => (await mailboxApi<{ labels: { displayName: string }[] }>(page, '/labels')).labels.filter((l) => l.displayName === name).length,
    shown: async (page, _origin, name) => {
      await reloadInbox(page);
      return sidebar(page).getByText(name, { exact: true }).count();
    },
  },
  createFilter: {
    trigger: async (page, origin, service) => String(await settingsRow('createFilter').trigger(page, origin, service)),
    path: '/filters',
    unconfirmed: unconfirmed('the rule was saved'),
    unconfirmedAt: (page) => page.locator('[data-testid="rule-wizard-error"]'),
    // The wizard stays open on its last step: its Create is the retry.
    retry: (page) => page.click('[data-testid="rule-wizard-create"]'),
    done: (page, subject) => ruleCards(page, subject),
    made: filtersWith,
    shown: async (page, origin, subject) => {
      await openRules(page, origin);
      return ruleCards(page, subject).count();
    },
  },
  importFilters: {
    trigger: async (page, origin) => {
      const subject = fresh('lost-import');
      await openSection(page, origin, 'data');
      await importRules(page, subject);
      return subject;
    },
    path: '/filters/import',
    unconfirmed: unconfirmed('the rules were imported', "they won't be imported twice"),
    unconfirmedAt: (page) => page.locator('[data-part="rules-status"]'),
    // The same file chosen again is the retry.
    retry: importRules,
    done: (page) => page.locator('[data-part="rules-status"]', { hasText: 'Rules imported' }),
    made: filtersWith,
    shown: async (page, origin, subject) => {
      await openRules(page, origin);
      return ruleCards(page, subject).count();
    },
  },
  createBlock: {
    trigger: async (page, origin) => {
      const address = `${fresh('lost-block')}@spam.example`;
      await openRules(page, origin);
      await page.fill('[data-testid="block-input"]', address);
      await page.click('[data-testid="block-submit"]');
      return address;
    },
    path: '/blocklist',
    unconfirmed: unconfirmed('the sender was blocked'),
    done: (page, address) => blockedRows(page, address),
    made: async (page, address) => (await mailboxApi<{ blockedEmails: { value: string }[] }>(page, '/blocklist')).blockedEmails.filter((b) => b.value === address).length,
    shown: async (page, origin, address) => {
      await openRules(page, origin);
      return blockedRows(page, address).count();
    },
  },
  createRemoteAccount: {
    trigger: async (page, origin, service) => String(await settingsRow('createRemoteAccount').trigger(page, origin, service)),
    path: '/remote-accounts',
    unconfirmed: unconfirmed('the account was added'),
    unconfirmedAt: (page) => page.locator('[data-testid="remote-form-error"]'),
    // The form stays open with what was typed: its Save is the retry.
    retry: (page) => page.click('[data-testid="remote-save"]'),
    done: (page, name) => page.locator('[data-remote-account]', { hasText: name }),
    made: async (page, name) => (await mailboxApi<{ accounts: { name: string }[] }>(page, '/remote-accounts')).accounts.filter((a) => a.name === name).length,
    shown: async (page, origin, name) => {
      await openRemoteAccounts(page, origin);
      return page.locator('[data-remote-account]', { hasText: name }).count();
    },
  },
  createMaskedAlias: {
    trigger: async (page, origin) => {
      const id = fresh('alias-row');
      await openAliases(page, origin);
      aliasesBefore.set(id, await aliasCount(page));
      await page.click('[data-testid="alias-new"]');
      return id;
    },
    path: '/masked-aliases',
    unconfirmed: unconfirmed('the masked address was created', "it won't be created twice"),
    done: (page) => toast(page, 'Masked alias created'),
    made: async (page, id) => (await aliasCount(page)) - aliasesBefore.get(id)!,
    shown: async (page, origin, id) => {
      await openAliases(page, origin);
      return (await page.locator('[data-alias]').count()) - aliasesBefore.get(id)!;
    },
  },
  addDelegate: {
    trigger: async (page, origin, service) => String(await settingsRow('addDelegate').trigger(page, origin, service)),
    path: '/delegates',
    unconfirmed: unconfirmed('the delegate was added'),
    unconfirmedAt: (page) => page.locator('[data-part="delegate-status"]'),
    // The address stays in the field: Add is the retry.
    retry: (page) => page.click('[data-action="add-delegate"]'),
    done: (page, address) => page.locator(`[data-delegate="${address}"]`),
    made: async (page, address) => (await mailboxApi<{ delegates: { delegateEmail: string }[] }>(page, '/delegates')).delegates.filter((d) => d.delegateEmail === address).length,
    shown: async (page, origin, address) => {
      await openDelegates(page, origin);
      return page.locator(`[data-delegate="${address}"]`).count();
    },
  },
};
