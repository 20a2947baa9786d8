// Changes made from the settings screens: the settings record, the mailbox, rules and filters,
// blocked senders, forwarding, the away reply, remote accounts, aliases and delegates.
//
// A row that needs something to act on (a rule to delete, an account to poll) makes it through
// the service first, with a name of its own, and judges only that thing: the rows share one
// mailbox and run one after another.
import { expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { mailboxApi } from '../harness/mail-page';
import type { MailServiceControl } from '../harness/mail-service';
import { openSection } from '../settings/settings-page';
import { busy, pressAgain, refuse, reloadInbox, type AnswerRows, type LostAnswerRows, type ChangeRows, type ChangeSweepArea, type SweepOptions } from './change-row';

/** A name no earlier row has used. */
const fresh = (stem: string) => `${stem}-${Date.now().toString(36)}`;

const post = <T>(page: Page, path: string, body: unknown) => mailboxApi<T>(page, path, { method: 'POST', body });

interface Listed {
  filters: { filters: { _id: string; conditions?: { value?: string }[] }[] };
  blocks: { blockedEmails: { _id: string; value: string }[] };
  remote: { accounts: { id: string; name: string; email: string; lastPollAt?: string }[] };
  aliases: { aliases: { _id: string; active: boolean }[] };
  delegates: { delegates: { _id: string; delegateEmail: string; status: string }[] };
  forwarding: { forwarding: { enabled: boolean; address: string }; pending: { address: string }[] };
}

const confirmQuestion = (page: Page) => page.locator('.confirmation-panel .confirmation-confirm').click();

const ruleCard = (page: Page, value: string) => page.locator('[data-testid="rule-card"]', { hasText: value });
const blockedRow = (page: Page, value: string) => page.locator('[data-testid="blocked-row"]', { hasText: value });
const remoteCard = (page: Page, id: string) => page.locator(`[data-remote-account="${id}"]`);
const aliasCard = (page: Page, id: string) => page.locator(`[data-alias="${id}"]`);
const delegateRow = (page: Page, address: string) => page.locator(`[data-delegate="${address}"]`);
const forwardingState = (page: Page) => page.locator('[data-testid="forwarding"]').getAttribute('data-forwarding-state');

async function openForwarding(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'forwarding');
  await expect.poll(() => forwardingState(page)).not.toBe('loading');
}

export async function openRules(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'rules');
  await page.locator('[data-section-view="rules"] :is([data-testid="rule-cards"], [data-testid="no-rules"])').waitFor();
  await page.locator('[data-section-view="rules"] :is([data-testid="blocked-rows"], [data-testid="no-blocked"])').waitFor();
}

export async function openRemoteAccounts(page: Page, origin: string): Promise<void> {
  await openForwarding(page, origin);
  await page.locator('[data-testid="remote-accounts"] :is(ul, [data-testid="remote-empty"])').first().waitFor();
}

export async function openDelegates(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'data');
  await page.locator('[data-part="delegates"] :is(ul, [data-part="no-delegates"])').first().waitFor();
}

export async function openAliases(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'advanced');
  await page.locator('[data-testid="masked-aliases"] :is(ul, [data-testid="alias-empty"])').first().waitFor();
}

/** A remote account the service holds, made for one row. */
async function remoteAccount(page: Page, stem: string): Promise<{ id: string; name: string }> {
  const name = fresh(stem);
  const { account } = await post<{ account: { id: string } }>(page, '/remote-accounts', {
    name,
    email: `${name}@old-provider.example`,
    host: 'pop.old-provider.example',
    port: 995,
    username: name,
    password: 'pop-secret',
  });
  return { id: account.id, name };
}

async function maskedAlias(page: Page, stem: string): Promise<string> {
  const { alias } = await post<{ alias: { _id: string } }>(page, '/masked-aliases', { label: fresh(stem) });
  return alias._id;
}

/** Forwarding waiting for the code sent to `address`; answers that code. */
async function pendingForwarding(page: Page, service: MailServiceControl, address: string): Promise<string> {
  await post(page, '/forwarding/request', { address, disposition: 'keep' });
  const codes = await service.forwardingCodes();
  return codes.filter((entry) => entry.address === address).at(-1)!.code;
}

/** A screen that blocks senders: how to reach it, its address field and button, and its rows. */
interface BlockScreen {
  open(page: Page, origin: string): Promise<void>;
  input: string;
  submit: string;
  row(page: Page, address: string): Locator;
}

const RULES_BLOCKS: BlockScreen = { open: openRules, input: '[data-testid="block-input"]', submit: '[data-testid="block-submit"]', row: blockedRow };

/** Blocking and unblocking an address on one screen. */
function blockRows(screen: BlockScreen): Pick<ChangeRows, 'createBlock' | 'deleteBlock'> {
  return {
    createBlock: {
      trigger: async (page, origin) => {
        const address = `${fresh('refused-block')}@spam.example`;
        await screen.open(page, origin);
        await page.fill(screen.input, address);
        await page.click(screen.submit);
        return address;
      },
      fault: refuse('POST', '/blocklist'),
      success: ['Blocked'],
      unchanged: async (page, origin, address) => {
        // The address stays in the field for another try.
        expect(await page.inputValue(screen.input)).toBe(address);
        expect(await screen.row(page, String(address)).count()).toBe(0);
        const { blockedEmails } = await mailboxApi<Listed['blocks']>(page, '/blocklist');
        expect(blockedEmails.map((entry) => entry.value)).not.toContain(address);
        await screen.open(page, origin);
        expect(await screen.row(page, String(address)).count()).toBe(0);
      },
    },
    deleteBlock: {
      trigger: async (page, origin) => {
        const address = `${fresh('kept-block')}@spam.example`;
        await post(page, '/blocklist', { blockType: 'email', value: address });
        await screen.open(page, origin);
        await screen.row(page, address).locator('[data-testid="unblock"]').click();
        return address;
      },
      fault: refuse('DELETE', '/api/mail/blocklist/'),
      success: ['Unblocked'],
      unchanged: async (page, origin, address) => {
        expect(await screen.row(page, String(address)).count()).toBe(1);
        const { blockedEmails } = await mailboxApi<Listed['blocks']>(page, '/blocklist');
        expect(blockedEmails.map((entry) => entry.value)).toContain(address);
        await screen.open(page, origin);
        expect(await screen.row(page, String(address)).count()).toBe(1);
      },
    },
  };
}

const rows: ChangeRows = {
  updateUserSettings: {
    trigger: async (page, origin) => {
      await openSection(page, origin, 'lookfeel');
      const before = (await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density;
      const choice = before === 'compact' ? 'look-density-comfortable' : 'look-density-compact';
      await page.click(`label[for="${choice}"]`);
      await page.click('[data-testid="settings-save"]');
      return { before, choice: `#${choice}` };
    },
    fault: refuse('PUT', '/settings'),
    success: ['Settings saved'],
    unchanged: async (page, origin, state) => {
      const { before, choice } = state as { before?: string; choice: string };
      // The refused choice is taken back at once, not shown as saved.
      expect(await page.isChecked(choice)).toBe(false);
      expect((await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density).toBe(before);
      await openSection(page, origin, 'lookfeel');
      expect(await page.isChecked(choice)).toBe(false);
    },
  },

  updateMailbox: {
    trigger: async (page, origin) => {
      await openSection(page, origin, 'profile');
      const before = (await mailboxApi<{ mailbox: { displayName: string } }>(page, '')).mailbox.displayName;
      await page.fill('#settings-display-name', fresh('Refused name'));
      await page.click('[data-testid="settings-save"]');
      return before;
    },
    // The mailbox's own path: the first PUT of the save, before the settings record's.
    fault: refuse('PUT', '/api/mail/mailboxes/', 1),
    success: ['Settings saved'],
    unchanged: async (page, origin, before) => {
      expect((await mailboxApi<{ mailbox: { displayName: string } }>(page, '')).mailbox.displayName).toBe(before);
      await openSection(page, origin, 'profile');
      expect(await page.inputValue('#settings-display-name')).toBe(before);
      expect(await page.textContent('[data-testid="identity-name"]')).toBe(before);
    },
  },

  createFilter: {
    trigger: async (page, origin) => {
      await openRules(page, origin);
      const subject = fresh('refused-rule');
      await page.click('[data-testid="new-rule"]');
      await page.fill('[data-rule-field="subject"]', subject);
      await page.click('[data-testid="rule-wizard-next"]');
      await page.check('[data-rule-action="star"]');
      await page.click('[data-testid="rule-wizard-create"]');
      return subject;
    },
    fault: refuse('POST', '/filters'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="rule-wizard-error"]'),
    unchanged: async (page, origin, subject) => {
      // The wizard stays open on its actions for another try; no card was added.
      expect(await page.getAttribute('[data-testid="rule-wizard"]', 'data-step')).toBe('2');
      expect(await ruleCard(page, String(subject)).count()).toBe(0);
      const { filters } = await mailboxApi<Listed['filters']>(page, '/filters');
      expect(filters.filter((rule) => rule.conditions?.some((condition) => condition.value === subject))).toEqual([]);
      await openRules(page, origin);
      expect(await ruleCard(page, String(subject)).count()).toBe(0);
    },
  },

  deleteFilter: {
    trigger: async (page, origin) => {
      const subject = fresh('kept-rule');
      const { filter } = await post<{ filter: { _id: string } }>(page, '/filters', {
        conditions: [{ field: 'subject', operator: 'contains', value: subject }],
        actions: [{ type: 'star' }],
      });
      await openRules(page, origin);
      await ruleCard(page, subject).locator('[data-testid="delete-rule"]').click();
      return { id: filter._id, subject };
    },
    fault: refuse('DELETE', '/api/mail/filters/'),
    success: ['Filter deleted'],
    unchanged: async (page, origin, state) => {
      const { id, subject } = state as { id: string; subject: string };
      expect(await ruleCard(page, subject).count()).toBe(1);
      expect((await mailboxApi<Listed['filters']>(page, '/filters')).filters.map((rule) => rule._id)).toContain(id);
      await openRules(page, origin);
      expect(await ruleCard(page, subject).count()).toBe(1);
    },
  },

  importFilters: {
    trigger: async (page, origin) => {
      const subject = fresh('refused-import');
      await openSection(page, origin, 'data');
      const xml = `<mailFilters version="1"><filter><condition field="subject" operator="contains" value="${subject}"/><action type="star"/></filter></mailFilters>`;
      await page.locator('[data-part="rules-file"]').setInputFiles({ name: 'rules.xml', mimeType: 'application/xml', buffer: Buffer.from(xml) });
      return subject;
    },
    fault: refuse('POST', '/filters/import'),
    success: ['Rules imported'],
    reasonAt: (page) => page.locator('[data-part="rules-reason"]'),
    unchanged: async (page, origin, subject) => {
      expect(await page.locator('[data-part="rules-status"]', { hasText: 'Rules imported' }).count()).toBe(0);
      const { filters } = await mailboxApi<Listed['filters']>(page, '/filters');
      expect(filters.filter((rule) => rule.conditions?.some((condition) => condition.value === subject))).toEqual([]);
      await openRules(page, origin);
      expect(await ruleCard(page, String(subject)).count()).toBe(0);
    },
  },

  ...blockRows(RULES_BLOCKS),

  requestForwardingVerification: {
    trigger: async (page, origin) => {
      await mailboxApi(page, '/forwarding', { method: 'DELETE' });
      await openForwarding(page, origin);
      const address = `${fresh('refused-forward')}@elsewhere.example`;
      await page.fill('#forwarding-address', address);
      await page.click('[data-testid="forwarding-send"]');
      return address;
    },
    fault: refuse('POST', '/forwarding/request'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="forwarding-error"]'),
    unchanged: async (page, origin, address) => {
      expect(await forwardingState(page)).toBe('idle');
      const { pending } = await mailboxApi<Listed['forwarding']>(page, '/forwarding');
      expect(pending.map((entry) => entry.address)).not.toContain(address);
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('idle');
    },
  },

  verifyForwardingCode: {
    trigger: async (page, origin, service) => {
      await mailboxApi(page, '/forwarding', { method: 'DELETE' });
      const address = `${fresh('unverified')}@elsewhere.example`;
      const code = await pendingForwarding(page, service, address);
      await openForwarding(page, origin);
      await page.fill('#forwarding-code', code);
      await page.click('[data-testid="forwarding-verify"]');
      return address;
    },
    fault: refuse('POST', '/forwarding/verify'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="forwarding-error"]'),
    unchanged: async (page, origin, address) => {
      expect(await forwardingState(page)).toBe('pending-verification');
      const { forwarding, pending } = await mailboxApi<Listed['forwarding']>(page, '/forwarding');
      expect(forwarding.enabled).toBe(false);
      expect(pending.map((entry) => entry.address)).toContain(address);
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('pending-verification');
      expect(await page.textContent('[data-testid="forwarding-pending-address"]')).toBe(address);
      // Withdrawn again: a request still waiting would stand before forwarding that is on.
      await mailboxApi(page, '/forwarding', { method: 'DELETE' });
    },
  },

  disableForwarding: {
    trigger: async (page, origin, service) => {
      const address = `${fresh('forwarded')}@elsewhere.example`;
      const code = await pendingForwarding(page, service, address);
      await post(page, '/forwarding/verify', { address, code });
      await openForwarding(page, origin);
      await page.click('[data-testid="forwarding-disable"]');
      return address;
    },
    fault: refuse('DELETE', '/forwarding'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="forwarding-error"]'),
    unchanged: async (page, origin, address) => {
      expect(await forwardingState(page)).toBe('active');
      const { forwarding } = await mailboxApi<Listed['forwarding']>(page, '/forwarding');
      expect(forwarding).toMatchObject({ enabled: true, address });
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('active');
      expect(await page.textContent('[data-testid="forwarding-address"]')).toBe(address);
    },
  },

  updateVacation: {
    trigger: async (page, origin) => {
      await openForwarding(page, origin);
      await page.locator('[data-testid="vacation-form"]').waitFor();
      const before = await mailboxApi<{ vacation: { isEnabled: boolean; subject: string } }>(page, '/vacation');
      if (!before.vacation.isEnabled) await page.click('#vacation-enabled');
      await page.fill('#vacation-subject', fresh('Refused away reply'));
      await page.click('[data-testid="vacation-save"]');
      return before.vacation;
    },
    fault: refuse('PUT', '/vacation'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="vacation-error"]'),
    unchanged: async (page, origin, state) => {
      const before = state as { isEnabled: boolean; subject: string };
      expect(await page.locator('[data-testid="vacation-saved"]').count()).toBe(0);
      expect((await mailboxApi<{ vacation: unknown }>(page, '/vacation')).vacation).toEqual(before);
      await openForwarding(page, origin);
      await page.locator('[data-testid="vacation-form"]').waitFor();
      expect(await page.getAttribute('#vacation-enabled', 'aria-checked')).toBe(String(before.isEnabled));
      if (before.isEnabled) expect(await page.inputValue('#vacation-subject')).toBe(before.subject);
    },
  },

  createRemoteAccount: {
    trigger: async (page, origin) => {
      const name = fresh('refused-account');
      await openRemoteAccounts(page, origin);
      await page.click('[data-testid="remote-add"]');
      await page.fill('#remote-name', name);
      await page.fill('#remote-email', `${name}@old-provider.example`);
      await page.fill('#remote-host', 'pop.old-provider.example');
      await page.fill('#remote-username', name);
      await page.fill('#remote-password', 'pop-secret');
      await page.click('[data-testid="remote-save"]');
      return name;
    },
    fault: refuse('POST', '/remote-accounts'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="remote-form-error"]'),
    unchanged: async (page, origin, name) => {
      // The form stays open with what was typed, for another try.
      expect(await page.inputValue('#remote-name')).toBe(name);
      const { accounts } = await mailboxApi<Listed['remote']>(page, '/remote-accounts');
      expect(accounts.map((account) => account.name)).not.toContain(name);
      await openRemoteAccounts(page, origin);
      expect(await page.locator('[data-remote-account]', { hasText: String(name) }).count()).toBe(0);
    },
  },

  updateRemoteAccount: {
    trigger: async (page, origin) => {
      const account = await remoteAccount(page, 'kept-name');
      await openRemoteAccounts(page, origin);
      await remoteCard(page, account.id).locator('[data-action="edit"]').click();
      await page.fill('#remote-name', fresh('refused-rename'));
      await page.click('[data-testid="remote-save"]');
      return account;
    },
    fault: refuse('PUT', '/remote-accounts/'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="remote-form-error"]'),
    unchanged: async (page, origin, state) => {
      const { id, name } = state as { id: string; name: string };
      expect(await remoteCard(page, id).textContent()).toContain(name);
      const { accounts } = await mailboxApi<Listed['remote']>(page, '/remote-accounts');
      expect(accounts.find((account) => account.id === id)?.name).toBe(name);
      await openRemoteAccounts(page, origin);
      expect(await remoteCard(page, id).textContent()).toContain(name);
    },
  },

  deleteRemoteAccount: {
    trigger: async (page, origin) => {
      const account = await remoteAccount(page, 'kept-account');
      await openRemoteAccounts(page, origin);
      await remoteCard(page, account.id).locator('[data-action="delete"]').click();
      await confirmQuestion(page);
      return account.id;
    },
    fault: refuse('DELETE', '/remote-accounts/'),
    success: ['Remote account deleted'],
    unchanged: async (page, origin, id) => {
      expect(await remoteCard(page, String(id)).count()).toBe(1);
      const { accounts } = await mailboxApi<Listed['remote']>(page, '/remote-accounts');
      expect(accounts.map((account) => account.id)).toContain(id);
      await openRemoteAccounts(page, origin);
      expect(await remoteCard(page, String(id)).count()).toBe(1);
    },
  },

  pollRemoteAccountNow: {
    trigger: async (page, origin) => {
      const account = await remoteAccount(page, 'unpolled');
      await openRemoteAccounts(page, origin);
      await remoteCard(page, account.id).locator('[data-action="poll"]').click();
      return account.id;
    },
    fault: refuse('POST', '/poll'),
    success: ['Polled'],
    unchanged: async (page, origin, id) => {
      const { accounts } = await mailboxApi<Listed['remote']>(page, '/remote-accounts');
      expect(accounts.find((account) => account.id === id)?.lastPollAt).toBeFalsy();
      await openRemoteAccounts(page, origin);
      expect(await remoteCard(page, String(id)).locator('[data-testid="remote-detail"]').textContent()).toBe('Never polled');
    },
  },

  updateSieveScript: {
    trigger: async (page, origin) => {
      const before = (await mailboxApi<{ content: string }>(page, '/sieve')).content;
      await openSection(page, origin, 'advanced');
      const editor = page.locator('[data-testid="sieve-editor"]');
      await expect.poll(() => editor.inputValue()).toBe(before);
      await editor.fill('keep;\n');
      await page.click('[data-testid="sieve-save"]');
      return before;
    },
    fault: refuse('PUT', '/sieve'),
    success: ['Sieve script saved'],
    unchanged: async (page, origin, before) => {
      expect(await page.locator('[data-testid="sieve-last-saved"]').count()).toBe(0);
      expect((await mailboxApi<{ content: string }>(page, '/sieve')).content).toBe(before);
      await openSection(page, origin, 'advanced');
      await expect.poll(() => page.locator('[data-testid="sieve-editor"]').inputValue()).toBe(before);
    },
  },

  createMaskedAlias: {
    trigger: async (page, origin) => {
      await openAliases(page, origin);
      const before = (await mailboxApi<Listed['aliases']>(page, '/masked-aliases')).aliases.map((alias) => alias._id);
      await page.click('[data-testid="alias-new"]');
      return before;
    },
    fault: refuse('POST', '/masked-aliases'),
    success: ['Masked alias created'],
    unchanged: async (page, origin, before) => {
      const ids = before as string[];
      expect(await page.locator('[data-alias]').count()).toBe(ids.length);
      expect((await mailboxApi<Listed['aliases']>(page, '/masked-aliases')).aliases.map((alias) => alias._id)).toEqual(ids);
      await openAliases(page, origin);
      expect(await page.locator('[data-alias]').count()).toBe(ids.length);
    },
  },

  updateMaskedAlias: {
    trigger: async (page, origin) => {
      const id = await maskedAlias(page, 'kept-on');
      await openAliases(page, origin);
      await aliasCard(page, id).locator('button[role="switch"]').click();
      return id;
    },
    fault: refuse('PUT', '/masked-aliases/'),
    success: [],
    unchanged: async (page, origin, id) => {
      // The switch that flipped at once is flipped back.
      expect(await aliasCard(page, String(id)).locator('[data-testid="alias-marker"]').textContent()).toContain('Active');
      const { aliases } = await mailboxApi<Listed['aliases']>(page, '/masked-aliases');
      expect(aliases.find((alias) => alias._id === id)?.active).toBe(true);
      await openAliases(page, origin);
      expect(await aliasCard(page, String(id)).locator('[data-testid="alias-marker"]').textContent()).toContain('Active');
    },
  },

  deleteMaskedAlias: {
    trigger: async (page, origin) => {
      const id = await maskedAlias(page, 'kept-alias');
      await openAliases(page, origin);
      await aliasCard(page, id).locator('[data-action="delete"]').click();
      await confirmQuestion(page);
      return id;
    },
    fault: refuse('DELETE', '/masked-aliases/'),
    success: ['Masked alias deleted'],
    unchanged: async (page, origin, id) => {
      expect(await aliasCard(page, String(id)).count()).toBe(1);
      const { aliases } = await mailboxApi<Listed['aliases']>(page, '/masked-aliases');
      expect(aliases.map((alias) => alias._id)).toContain(id);
      await openAliases(page, origin);
      expect(await aliasCard(page, String(id)).count()).toBe(1);
    },
  },

  addDelegate: {
    trigger: async (page, origin) => {
      const address = `${fresh('refused-delegate')}@velmora.test`;
      await openDelegates(page, origin);
      await page.fill('#data-delegate-email', address);
      await page.click('[data-action="add-delegate"]');
      return address;
    },
    fault: refuse('POST', '/delegates'),
    success: [],
    reasonAt: (page) => page.locator('[data-part="delegate-status"]'),
    unchanged: async (page, origin, address) => {
      expect(await page.inputValue('#data-delegate-email')).toBe(address);
      const { delegates } = await mailboxApi<Listed['delegates']>(page, '/delegates');
      expect(delegates.map((delegate) => delegate.delegateEmail)).not.toContain(address);
      await openDelegates(page, origin);
      expect(await delegateRow(page, String(address)).count()).toBe(0);
    },
  },

  revokeDelegate: {
    trigger: async (page, origin) => {
      const address = `${fresh('kept-delegate')}@velmora.test`;
      await post(page, '/delegates', { delegateEmail: address, permissions: { read: true } });
      await openDelegates(page, origin);
      await delegateRow(page, address).locator('[data-action="revoke-delegate"]').click();
      return address;
    },
    fault: refuse('POST', '/revoke'),
    success: [],
    reasonAt: (page) => page.locator('[data-part="delegate-status"]'),
    unchanged: async (page, origin, address) => {
      expect(await delegateRow(page, String(address)).locator('[data-action="revoke-delegate"]').count()).toBe(1);
      const { delegates } = await mailboxApi<Listed['delegates']>(page, '/delegates');
      expect(delegates.find((delegate) => delegate.delegateEmail === address)?.status).toBe('active');
      await openDelegates(page, origin);
      expect(await delegateRow(page, String(address)).locator('[data-action="revoke-delegate"]').count()).toBe(1);
    },
  },
};

export const SETTINGS_CHANGES: ChangeSweepArea = { rows, notYetSwept: [] };

/**
 * How the settings tables are swept for late and lost answers: each row opens its section by
 * address, and each check asks the service, then opens its section anew, so nothing is loaded
 * before either. A section is more work per test than a mail row.
 */
export const OWN_SECTIONS: SweepOptions = { loadsOwnScreen: true, checksLoadOwnScreen: true, limit: 150_000 };

/** The settings rows with their answer late or lost: the section's Save is where it shows. */
export const SETTINGS_ANSWERS: AnswerRows = {
  updateUserSettings: {
    again: (page) => page.locator('[data-testid="settings-save"]').click({ force: true }),
    pending: (page) => page.locator('[data-testid="settings-save"][aria-busy="true"]'),
    done: async (page, origin, state) => {
      const { choice } = state as { choice: string };
      const density = choice.replace('#look-density-', '');
      expect((await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density).toBe(density);
      await openSection(page, origin, 'lookfeel');
      expect(await page.isChecked(choice)).toBe(true);
    },
  },
};

const filterRow = (page: Page, value: string) => page.locator('[data-testid="filter-row"]', { hasText: value });
const blockedEmail = (page: Page, value: string) => page.locator('[data-testid="blocked-email"]', { hasText: value });

async function openFiltersTool(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'filters');
  await page.locator(':is([data-testid="filter-rows"], [data-testid="no-filters"])').waitFor();
}

async function openBlocklistTool(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'blocklist');
  await page.locator('[data-testid="block-emails"] :is(ul, [data-testid="emails-empty"])').waitFor();
}

const TOOL_BLOCKS: BlockScreen = { open: openBlocklistTool, input: '[data-testid="block-email-input"]', submit: '[data-testid="add-email"]', row: blockedEmail };

/** The same requests sent from the other places that send them. */
export const SETTINGS_SIBLINGS: ChangeRows = {
  updateUserSettings: {
    trigger: async (page) => {
      const before = (await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density ?? 'default';
      await reloadInbox(page);
      await page.keyboard.press('Control+k');
      await page.getByTestId('command-palette').waitFor();
      await page.keyboard.insertText('toggle density');
      await page.keyboard.press('Enter');
      return before;
    },
    fault: refuse('PUT', '/settings'),
    success: ['Settings saved'],
    unchanged: async (page, origin, before) => {
      expect((await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density ?? 'default').toBe(before);
      await openSection(page, origin, 'lookfeel');
      expect(await page.isChecked(`#look-density-${String(before)}`)).toBe(true);
    },
  },

  createFilter: {
    trigger: async (page, origin) => {
      const value = fresh('refused-filter');
      await openFiltersTool(page, origin);
      await page.fill('[data-testid="filter-value"]', value);
      await page.click('[data-testid="save-filter"]');
      return value;
    },
    fault: refuse('POST', '/filters'),
    success: ['Filter created'],
    unchanged: async (page, origin, value) => {
      expect(await page.inputValue('[data-testid="filter-value"]')).toBe(value);
      const { filters } = await mailboxApi<{ filters: { value?: string }[] }>(page, '/filters');
      expect(filters.map((rule) => rule.value)).not.toContain(value);
      await openFiltersTool(page, origin);
      expect(await filterRow(page, String(value)).count()).toBe(0);
    },
  },

  deleteFilter: {
    trigger: async (page, origin) => {
      const value = fresh('kept-filter');
      await post(page, '/filters', { field: 'subject', operator: 'contains', value, action: 'star', actionValue: '' });
      await openFiltersTool(page, origin);
      await filterRow(page, value).locator('[data-testid="delete-filter"]').click();
      return value;
    },
    fault: refuse('DELETE', '/api/mail/filters/'),
    success: ['Filter deleted'],
    unchanged: async (page, origin, value) => {
      expect(await filterRow(page, String(value)).count()).toBe(1);
      const { filters } = await mailboxApi<{ filters: { value?: string }[] }>(page, '/filters');
      expect(filters.map((rule) => rule.value)).toContain(value);
      await openFiltersTool(page, origin);
      expect(await filterRow(page, String(value)).count()).toBe(1);
    },
  },

  ...blockRows(TOOL_BLOCKS),

  updateMaskedAlias: {
    trigger: async (page, origin) => {
      const id = await maskedAlias(page, 'kept-label');
      const { aliases } = await mailboxApi<{ aliases: { _id: string; label: string }[] }>(page, '/masked-aliases');
      await openAliases(page, origin);
      await aliasCard(page, id).locator('[data-action="edit"]').click();
      await page.fill('#alias-label', fresh('refused-label'));
      await page.click('[data-testid="alias-save"]');
      return { id, label: aliases.find((alias) => alias._id === id)!.label };
    },
    fault: refuse('PUT', '/masked-aliases/'),
    success: ['Masked alias updated'],
    unchanged: async (page, origin, state) => {
      const { id, label } = state as { id: string; label: string };
      // The editor stays open with the edit, for another try.
      expect(await page.locator('[data-testid="alias-editor"]').count()).toBe(1);
      expect(await aliasCard(page, id).locator('[data-testid="alias-title"]').textContent()).toBe(label);
      const { aliases } = await mailboxApi<{ aliases: { _id: string; label: string }[] }>(page, '/masked-aliases');
      expect(aliases.find((alias) => alias._id === id)?.label).toBe(label);
      await openAliases(page, origin);
      expect(await aliasCard(page, id).locator('[data-testid="alias-title"]').textContent()).toBe(label);
    },
  },

  disableForwarding: {
    trigger: async (page, origin, service) => {
      const address = `${fresh('still-pending')}@elsewhere.example`;
      await pendingForwarding(page, service, address);
      await openForwarding(page, origin);
      await page.click('[data-testid="forwarding-cancel"]');
      return address;
    },
    fault: refuse('DELETE', '/forwarding'),
    success: [],
    reasonAt: (page) => page.locator('[data-testid="forwarding-error"]'),
    unchanged: async (page, origin, address) => {
      // Withdrawing a request the service kept: the request still stands, on screen too.
      expect(await forwardingState(page)).toBe('pending-verification');
      const { pending } = await mailboxApi<Listed['forwarding']>(page, '/forwarding');
      expect(pending.map((entry) => entry.address)).toContain(address);
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('pending-verification');
      await mailboxApi(page, '/forwarding', { method: 'DELETE' });
    },
  },
};

/** The settings resources' rows with their answer late or lost: the busy mark is on what the user pressed. */
export const SETTINGS_RESOURCE_ANSWERS: AnswerRows = {
  deleteFilter: {
    again: (page) => pressAgain(page, busy(page, '[data-testid="rule-card"]').locator('[data-testid="delete-rule"]'), { asks: false }),
    pending: (page) => busy(page, '[data-testid="rule-card"]'),
    done: async (page, origin, state) => {
      const { id, subject } = state as { id: string; subject: string };
      expect((await mailboxApi<Listed['filters']>(page, '/filters')).filters.map((rule) => rule._id)).not.toContain(id);
      await openRules(page, origin);
      expect(await ruleCard(page, subject).count()).toBe(0);
    },
  },

  deleteBlock: {
    again: (page) => pressAgain(page, busy(page, '[data-testid="blocked-row"]').locator('[data-testid="unblock"]'), { asks: false }),
    pending: (page) => busy(page, '[data-testid="blocked-row"]'),
    done: async (page, origin, address) => {
      expect((await mailboxApi<Listed['blocks']>(page, '/blocklist')).blockedEmails.map((entry) => entry.value)).not.toContain(address);
      await openRules(page, origin);
      expect(await blockedRow(page, String(address)).count()).toBe(0);
    },
  },

  deleteRemoteAccount: {
    again: (page) => pressAgain(page, busy(page, '[data-remote-account]').locator('[data-action="delete"]')),
    pending: (page) => busy(page, '[data-remote-account]'),
    done: async (page, origin, id) => {
      expect((await mailboxApi<Listed['remote']>(page, '/remote-accounts')).accounts.map((account) => account.id)).not.toContain(id);
      await openRemoteAccounts(page, origin);
      expect(await remoteCard(page, String(id)).count()).toBe(0);
    },
  },

  pollRemoteAccountNow: {
    again: (page) => pressAgain(page, busy(page, '[data-action="poll"]'), { asks: false }),
    pending: (page) => busy(page, '[data-action="poll"]'),
    done: async (page, origin, id) => {
      const { accounts } = await mailboxApi<Listed['remote']>(page, '/remote-accounts');
      expect(accounts.find((account) => account.id === id)?.lastPollAt).toBeTruthy();
      await openRemoteAccounts(page, origin);
      expect(await remoteCard(page, String(id)).locator('[data-testid="remote-detail"]').textContent()).not.toBe('Never polled');
    },
  },

  updateSieveScript: {
    again: (page) => pressAgain(page, page.locator('[data-testid="sieve-save"]'), { asks: false }),
    pending: (page) => busy(page, '[data-testid="sieve-save"]'),
    done: async (page, origin) => {
      expect((await mailboxApi<{ content: string }>(page, '/sieve')).content.trim()).toBe('keep;');
      await openSection(page, origin, 'advanced');
      await expect.poll(() => page.locator('[data-testid="sieve-editor"]').inputValue().then((text) => text.trim())).toBe('keep;');
    },
  },

  updateMaskedAlias: {
    again: (page) => pressAgain(page, busy(page, '[data-alias]').locator('button[role="switch"]'), { asks: false }),
    pending: (page) => busy(page, '[data-alias]'),
    done: async (page, origin, id) => {
      const { aliases } = await mailboxApi<Listed['aliases']>(page, '/masked-aliases');
      expect(aliases.find((alias) => alias._id === id)?.active).toBe(false);
      await openAliases(page, origin);
      expect(await aliasCard(page, String(id)).locator('[data-testid="alias-marker"]').textContent()).not.toContain('Active');
    },
  },

  deleteMaskedAlias: {
    again: (page) => pressAgain(page, busy(page, '[data-alias]').locator('[data-action="delete"]')),
    pending: (page) => busy(page, '[data-alias]'),
    done: async (page, origin, id) => {
      expect((await mailboxApi<Listed['aliases']>(page, '/masked-aliases')).aliases.map((alias) => alias._id)).not.toContain(id);
      await openAliases(page, origin);
      expect(await aliasCard(page, String(id)).count()).toBe(0);
    },
  },
};

/**
 * The settings forms that tell a failure on their own line, with their answer lost: the page is
 * made anew, so the notice says no answer came and the form shows what the service holds.
 */
export const SETTINGS_FORM_LOST_ANSWERS: LostAnswerRows = {
  requestForwardingVerification: {
    done: async (page, origin, address) => {
      const { pending } = await mailboxApi<Listed['forwarding']>(page, '/forwarding');
      expect(pending.map((entry) => entry.address)).toContain(address);
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('pending-verification');
    },
  },
  verifyForwardingCode: {
    done: async (page, origin, address) => {
      expect((await mailboxApi<Listed['forwarding']>(page, '/forwarding')).forwarding).toMatchObject({ enabled: true, address });
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('active');
    },
  },
  disableForwarding: {
    done: async (page, origin) => {
      expect((await mailboxApi<Listed['forwarding']>(page, '/forwarding')).forwarding.enabled).toBe(false);
      await openForwarding(page, origin);
      expect(await forwardingState(page)).toBe('idle');
    },
  },
  updateVacation: {
    done: async (page, origin, state) => {
      const { vacation } = await mailboxApi<{ vacation: { isEnabled: boolean; subject: string } }>(page, '/vacation');
      expect(vacation.subject).not.toBe((state as { subject: string }).subject);
      expect(vacation.subject).toMatch(/^Refused away reply-/);
      await openForwarding(page, origin);
      await page.locator('[data-testid="vacation-form"]').waitFor();
      expect(await page.inputValue('#vacation-subject')).toBe(vacation.subject);
    },
  },
  updateRemoteAccount: {
    done: async (page, origin, state) => {
      const { id, name } = state as { id: string; name: string };
      const stored = (await mailboxApi<Listed['remote']>(page, '/remote-accounts')).accounts.find((account) => account.id === id)!;
      expect(stored.name).not.toBe(name);
      await openRemoteAccounts(page, origin);
      expect(await remoteCard(page, id).textContent()).toContain(stored.name);
    },
  },
  revokeDelegate: {
    done: async (page, origin, address) => {
      const { delegates } = await mailboxApi<Listed['delegates']>(page, '/delegates');
      expect(delegates.find((delegate) => delegate.delegateEmail === address)?.status).toBe('revoked');
      await openDelegates(page, origin);
      expect(await delegateRow(page, String(address)).locator('[data-action="revoke-delegate"]').count()).toBe(0);
    },
  },
};

/** Presses a busy control again; a form's field also gets Enter, the other way to send it. */
const againAt = (selector: string, field?: string) => async (page: Page) => {
  await pressAgain(page, busy(page, selector), { asks: false });
  if (field) await page.locator(field).press('Enter', { timeout: 5_000 }).catch(() => {});
};

/** The same forms with their answer held: what the user pressed is busy and a second press sends nothing. */
export const SETTINGS_FORM_LATE_ANSWERS: AnswerRows = {
  requestForwardingVerification: {
    again: againAt('[data-testid="forwarding-send"]', '#forwarding-address'),
    pending: (page) => busy(page, '[data-testid="forwarding-send"]'),
    done: SETTINGS_FORM_LOST_ANSWERS.requestForwardingVerification!.done,
  },
  verifyForwardingCode: {
    again: againAt('[data-testid="forwarding-verify"]', '#forwarding-code'),
    pending: (page) => busy(page, '[data-testid="forwarding-verify"]'),
    done: SETTINGS_FORM_LOST_ANSWERS.verifyForwardingCode!.done,
  },
  disableForwarding: {
    again: againAt('[data-testid="forwarding-disable"]'),
    pending: (page) => busy(page, '[data-testid="forwarding-disable"]'),
    done: SETTINGS_FORM_LOST_ANSWERS.disableForwarding!.done,
  },
  updateVacation: {
    again: againAt('[data-testid="vacation-save"]', '#vacation-subject'),
    pending: (page) => busy(page, '[data-testid="vacation-save"]'),
    done: SETTINGS_FORM_LOST_ANSWERS.updateVacation!.done,
  },
  updateRemoteAccount: {
    again: againAt('[data-testid="remote-save"]', '#remote-name'),
    pending: (page) => busy(page, '[data-testid="remote-save"]'),
    done: SETTINGS_FORM_LOST_ANSWERS.updateRemoteAccount!.done,
  },
  revokeDelegate: {
    again: againAt('[data-part="delegate-row"] [data-action="revoke-delegate"]'),
    pending: (page) => busy(page, '[data-part="delegate-row"]'),
    done: SETTINGS_FORM_LOST_ANSWERS.revokeDelegate!.done,
  },
};
