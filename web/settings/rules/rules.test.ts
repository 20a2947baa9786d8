import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import { ok, refused, stubRoutes } from '../route-stub';
import { blockedRows, parseBlockInput } from './blocked-list';
import FilterBuilderModal from './FilterBuilderModal.vue';
import { buildRule, conditionsError, emptyRuleWizardForm, type RuleWizardForm } from './rule-builder';
import { actionSummary, conditionSummary } from './rule-summary';
import type { MailFilterRule } from './rule-types';
import RulesView from './RulesView.vue';

const MB = 'mbx0001';
const M = `/api/mail/mailboxes/${MB}`;
const t = (key: string) => String(i18n.global.t(key));
const toast = useToast();

describe('a rule in words', () => {
  it.each<[string, MailFilterRule, string, string]>([
    [
      'every condition and action of the wizard',
      {
        conditions: [
          { field: 'from', operator: 'contains', value: 'boss@x.test' },
          { field: 'to', operator: 'contains', value: 'me' },
          { field: 'subject', operator: 'contains', value: 'Q3' },
          { field: 'body', operator: 'contains', value: 'invoice' },
          { field: 'body', operator: 'not_contains', value: 'draft' },
          { field: 'has_attachment', operator: 'contains', value: '' },
        ],
        actions: [
          { type: 'move', value: 'Archive' },
          { type: 'mark_read' },
          { type: 'star' },
          { type: 'label', value: 'work' },
          { type: 'label', value: 'important' },
          { type: 'forward', value: 'a@b.test' },
          { type: 'delete' },
        ],
      },
      'from: boss@x.test, to: me, subject: Q3, contains "invoice", not "draft", has attachment',
      'skip the inbox, mark as read, star it, apply label work, mark important, forward to a@b.test, delete it',
    ],
    ['has-the-words with skip the inbox', { conditions: [{ field: 'body', operator: 'contains', value: 'offer' }], actions: [{ type: 'move', value: 'archive' }] }, 'contains "offer"', 'skip the inbox'],
    ['a move to a folder', { conditions: [{ field: 'cc', operator: 'contains', value: 'team' }], actions: [{ type: 'move', value: 'Projects' }] }, 'team', 'skip the inbox → Projects'],
    ['an unknown action only', { conditions: [{ field: 'from', operator: 'contains', value: 'x' }], actions: [{ type: 'never_spam' }] }, 'from: x', 'do nothing'],
    ['no conditions and no actions', { conditions: [], actions: [] }, 'any message', 'do nothing'],
    ['older: from equals a value, moved to Work', { field: 'from', operator: 'equals', value: 'news@shop.test', action: 'move', actionValue: 'Work' }, 'from: news@shop.test', 'skip the inbox → Work'],
    ['older: subject without operator, labelled', { field: 'subject', value: 'Invoice', action: 'label', actionValue: 'finance' }, 'subject: Invoice', 'apply label finance'],
    ['older: attachment only, starred', { field: 'has_attachment', value: '', action: 'star', actionValue: 'stale' }, 'has attachment', 'star it'],
    ['older: no value, no action', { field: 'from', value: '' }, 'any message', 'do nothing'],
  ])('%s', (_case, rule, when, then) => {
    expect(conditionSummary(rule, t)).toBe(when);
    expect(actionSummary(rule, t)).toBe(then);
  });
});

describe('what a blocked text means', () => {
  it.each([
    ['spammer@junk.example', { blockType: 'email', value: 'spammer@junk.example' }],
    ['  Someone@Example.com  ', { blockType: 'email', value: 'Someone@Example.com' }],
    ['not-an-address', { blockType: 'email', value: 'not-an-address' }],
    ['@adverts.example', { blockType: 'domain', value: 'adverts.example' }],
    ['@@adverts.example', { blockType: 'domain', value: 'adverts.example' }],
    ['@', null],
    ['@@@', null],
    ['   ', null],
  ])('%j', (text, request) => {
    expect(parseBlockInput(text)).toEqual(request);
  });

  it('lists addresses before domains, each by its value or its other name, without empty ones', () => {
    expect(
      blockedRows({
        blockedDomains: [{ _id: 'd1', domain: 'ads.example' }, { _id: 'd2', value: '' }],
        blockedEmails: [{ _id: 'e1', value: 'a@x.test', email: 'ignored@x.test' }, { email: 'b@x.test' }],
      }),
    ).toEqual([
      { _id: 'e1', value: 'a@x.test' },
      { _id: '', value: 'b@x.test' },
      { _id: 'd1', value: 'ads.example' },
    ]);
    expect(blockedRows(undefined)).toEqual([]);
  });
});

describe('the rule the wizard builds', () => {
  const form = (patch: Partial<RuleWizardForm>) => ({ ...emptyRuleWizardForm(), ...patch });

  it.each<[string, Partial<RuleWizardForm>, MailFilterRule]>([
    ['has-the-words and skip the inbox', { hasWords: ' offer ', skipInbox: true }, { conditions: [{ field: 'body', operator: 'contains', value: 'offer' }], actions: [{ type: 'move', value: 'Archive' }] }],
    [
      'everything, in the fixed order',
      { deleteIt: true, forwardTo: ' fw@x.test ', markImportant: true, labelSlug: 'work', star: true, markRead: true, skipInbox: true, hasAttachment: true, doesNotHave: 'b', hasWords: 'a', subject: 's', to: 't', from: 'f' },
      {
        conditions: [
          { field: 'from', operator: 'contains', value: 'f' },
          { field: 'to', operator: 'contains', value: 't' },
          { field: 'subject', operator: 'contains', value: 's' },
          { field: 'body', operator: 'contains', value: 'a' },
          { field: 'body', operator: 'not_contains', value: 'b' },
          { field: 'has_attachment', operator: 'contains', value: '' },
        ],
        actions: [
          { type: 'move', value: 'Archive' },
          { type: 'mark_read' },
          { type: 'star' },
          { type: 'label', value: 'work' },
          { type: 'label', value: 'important' },
          { type: 'forward', value: 'fw@x.test' },
          { type: 'delete' },
        ],
      },
    ],
    ['blank fields', { from: '   ', forwardTo: '  ', hasAttachment: true }, { conditions: [{ field: 'has_attachment', operator: 'contains', value: '' }], actions: [] }],
  ])('%s', (_case, patch, rule) => {
    expect(buildRule(form(patch))).toEqual(rule);
  });

  it('needs one condition before the actions', () => {
    expect(conditionsError(form({ from: '  ' }))).toBe('Add at least one condition.');
    expect(conditionsError(form({ hasAttachment: true }))).toBe('');
  });
});

let view: VueWrapper;
const texts = (selector: string) => view.findAll(selector).map((entry) => entry.text());
const toastLines = () => toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message ?? '']);

beforeEach(() => {
  toast.clear();
  localStorage.setItem('auth_token', 'tok-1');
});
afterEach(() => {
  view?.unmount();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('the new-rule wizard', () => {
  const mountWizard = async (routes: Parameters<typeof stubRoutes>[0]) => {
    const stub = stubRoutes({ [`GET ${M}/labels`]: ok({ labels: [{ _id: 'l1', slug: 'work', displayName: 'Work' }] }), ...routes });
    view = mount(FilterBuilderModal, { props: { mailboxId: MB }, global: { plugins: [i18n] } });
    await flushPromises();
    return stub;
  };
  const field = (name: string) => view.find(`[data-rule-field="${name}"]`);
  const action = (name: string) => view.find(`[data-rule-action="${name}"]`);
  const checked = (name: string) => (action(name).element as HTMLInputElement).checked;

  it('stays on the conditions without one, and keeps every value when going back', async () => {
    await mountWizard({});
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    expect(view.find('[data-testid="rule-wizard-error"]').text()).toBe('Add at least one condition.');
    expect(view.find('[data-testid="rule-wizard"]').attributes('data-step')).toBe('1');
    await field('subject').setValue('Report');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    expect(view.find('h3').text()).toBe('New rule: actions');
    expect(view.find('[data-testid="rule-wizard-error"]').exists()).toBe(false);
    await action('star').setValue(true);
    await view.find('[data-testid="rule-wizard-back"]').trigger('click');
    expect((field('subject').element as HTMLInputElement).value).toBe('Report');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    expect(checked('star')).toBe(true);
  });

  it('ticks "Apply label" and the forward box only while their values are there', async () => {
    await mountWizard({});
    await field('from').setValue('x');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    expect(texts(`[data-rule-action="labelSlug"] option`)).toEqual(['Choose a label', 'Work']);
    await action('applyLabel').setValue(true);
    expect(checked('applyLabel')).toBe(false);
    await action('labelSlug').setValue('work');
    expect(checked('applyLabel')).toBe(true);
    await action('applyLabel').setValue(false);
    expect((action('labelSlug').element as HTMLSelectElement).value).toBe('');
    await action('forwardTo').setValue('fw@x.test');
    expect(checked('forward')).toBe(true);
    await action('forward').setValue(false);
    expect((action('forwardTo').element as HTMLInputElement).value).toBe('');
    await view.find('[data-testid="rule-wizard-create"]').trigger('click');
    expect(view.find('[data-testid="rule-wizard-error"]').text()).toBe('Pick at least one action.');
  });

  it.each([
    ['the service’s record', ok({ filter: { _id: 'f9', conditions: [], actions: [] } }), { _id: 'f9', conditions: [], actions: [] }],
    ['the sent rule when the reply has none', ok({}), null],
  ])('raises created with %s', async (_case, reply, expected) => {
    const stub = await mountWizard({ [`POST ${M}/filters`]: reply });
    await field('hasWords').setValue('offer');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    await action('skipInbox').setValue(true);
    await view.find('[data-testid="rule-wizard-create"]').trigger('click');
    expect(view.find('[data-testid="rule-wizard-create"]').text()).toBe('Creating…');
    expect(view.find('[data-testid="rule-wizard-create"]').attributes('disabled')).toBeDefined();
    await flushPromises();
    const sent = { conditions: [{ field: 'body', operator: 'contains', value: 'offer' }], actions: [{ type: 'move', value: 'Archive' }] };
    expect(stub.calls.at(-1)).toEqual({ method: 'POST', path: `${M}/filters`, body: sent });
    expect(view.emitted('created')).toEqual([[expected ?? sent]]);
  });

  it('shows the refusal and stays on the actions', async () => {
    await mountWizard({ [`POST ${M}/filters`]: refused('The forward action needs an email address') });
    await field('from').setValue('x');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    await action('forwardTo').setValue('nobody');
    await view.find('[data-testid="rule-wizard-create"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="rule-wizard-error"]').text()).toBe('The forward action needs an email address');
    expect(view.find('[data-testid="rule-wizard"]').attributes('data-step')).toBe('2');
    expect(view.find('[data-testid="rule-wizard-create"]').text()).toBe('Create rule');
    expect(view.emitted('created')).toBeUndefined();
  });

  it('closes from the backdrop, the close button and Cancel, and says so when the labels fail, with Retry', async () => {
    await mountWizard({ [`GET ${M}/labels`]: refused('down', 500) });
    await view.find('[data-testid="rule-wizard-backdrop"]').trigger('click');
    await view.find('[data-testid="rule-wizard-close"]').trigger('click');
    await view.find('[data-testid="rule-wizard-cancel"]').trigger('click');
    await view.find('[data-testid="rule-wizard"]').trigger('click');
    expect(view.emitted('close')).toHaveLength(3);
    await field('from').setValue('x');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    expect(texts(`[data-rule-action="labelSlug"] option`)).toEqual(['Choose a label']);
    // Not "you have no labels": the list could not be read.
    expect(view.find('[data-testid="load-failed-reason"]').text()).toBe('down');
    stubRoutes({ [`GET ${M}/labels`]: ok({ labels: [{ _id: 'l1', slug: 'work', displayName: 'Work' }] }) });
    await view.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(texts(`[data-rule-action="labelSlug"] option`)).toEqual(['Choose a label', 'Work']);
    expect(view.find('[data-testid="load-failed"]').exists()).toBe(false);
  });
});

describe('the rules section', () => {
  const listings = (extra: Parameters<typeof stubRoutes>[0] = {}) =>
    stubRoutes({
      [`GET ${M}/filters`]: ok({
        filters: [
          { _id: 'f1', conditions: [{ field: 'from', operator: 'contains', value: 'newsletter' }], actions: [{ type: 'move', value: 'Archive' }] },
          { _id: 'f2', field: 'subject', operator: 'contains', value: 'Invoice', action: 'label', actionValue: 'finance' },
        ],
      }),
      [`GET ${M}/blocklist`]: ok({ blockedEmails: [{ _id: 'b1', value: 'spammer@junk.example' }], blockedDomains: [{ _id: 'b2', domain: 'adverts.example' }, { value: 'no-id.example' }] }),
      [`GET ${M}/labels`]: ok({ labels: [] }),
      ...extra,
    });
  const mountRules = async () => {
    view = mount(RulesView, { props: { mailboxId: MB }, global: { plugins: [i18n] } });
    await flushPromises();
  };

  it('shows each rule in words and the blocked senders in one list', async () => {
    listings();
    await mountRules();
    expect(texts('[data-testid="rule-when"]')).toEqual(['from: newsletter', 'subject: Invoice']);
    expect(texts('[data-testid="rule-then"]')).toEqual(['skip the inbox', 'apply label finance']);
    expect(texts('[data-testid="blocked-value"]')).toEqual(['spammer@junk.example', 'adverts.example', 'no-id.example']);
  });

  it('shows lists that cannot be read as failures with their reason, never as empty', async () => {
    stubRoutes({ [`GET ${M}/filters`]: refused('Rules store offline', 500), [`GET ${M}/blocklist`]: refused('Blocklist offline', 500) });
    await mountRules();
    expect(view.find('[data-testid="no-rules"]').exists()).toBe(false);
    expect(view.find('[data-testid="no-blocked"]').exists()).toBe(false);
    expect(texts('[data-testid="load-failed-reason"]')).toEqual(['Rules store offline', 'Blocklist offline']);
  });

  it('deletes a rule, and keeps it with a toast when the service refuses', async () => {
    const stub = listings({ [`DELETE /api/mail/filters/f1`]: ok({ _id: 'f1' }), [`DELETE /api/mail/filters/f2`]: refused('Filter not found', 404) });
    await mountRules();
    await view.findAll('[data-testid="delete-rule"]')[0].trigger('click');
    await flushPromises();
    expect(texts('[data-testid="rule-when"]')).toEqual(['subject: Invoice']);
    await view.findAll('[data-testid="delete-rule"]')[0].trigger('click');
    await flushPromises();
    expect(texts('[data-testid="rule-when"]')).toEqual(['subject: Invoice']);
    expect(toastLines()).toEqual([['error', 'Delete rule', 'Filter not found']]);
    expect(stub.calls.filter((call) => call.method === 'DELETE').map((call) => call.path)).toEqual(['/api/mail/filters/f1', '/api/mail/filters/f2']);
  });

  it('appends the wizard’s rule without reading the list again, and removes a rule without id locally', async () => {
    const stub = listings({ [`POST ${M}/filters`]: ok({}) });
    await mountRules();
    await view.find('[data-testid="new-rule"]').trigger('click');
    await flushPromises();
    await view.find('[data-rule-field="hasWords"]').setValue('sale');
    await view.find('[data-testid="rule-wizard-next"]').trigger('click');
    await view.find('[data-rule-action="skipInbox"]').setValue(true);
    await view.find('[data-testid="rule-wizard-create"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="rule-wizard"]').exists()).toBe(false);
    expect(texts('[data-testid="rule-when"]').at(-1)).toBe('contains "sale"');
    expect(texts('[data-testid="rule-then"]').at(-1)).toBe('skip the inbox');
    expect(stub.calls.filter((call) => call.path === `${M}/filters` && call.method === 'GET')).toHaveLength(1);
    const before = stub.calls.length;
    await view.findAll('[data-testid="delete-rule"]')[2].trigger('click');
    await flushPromises();
    expect(stub.calls).toHaveLength(before);
    expect(view.findAll('[data-testid="rule-card"]')).toHaveLength(2);
  });

  it.each([
    ['@@spam.example', { blockType: 'domain', value: 'spam.example' }],
    [' pest@x.test ', { blockType: 'email', value: 'pest@x.test' }],
  ])('blocks %j and empties the field', async (typed, body) => {
    const stub = listings({ [`POST ${M}/blocklist`]: ok({ block: { _id: 'b9' } }) });
    await mountRules();
    await view.find('[data-testid="block-input"]').setValue(typed);
    await view.find('form').trigger('submit');
    await flushPromises();
    expect(stub.calls.at(-1)).toEqual({ method: 'POST', path: `${M}/blocklist`, body });
    expect(texts('[data-testid="blocked-value"]').at(-1)).toBe(body.value);
    expect((view.find('[data-testid="block-input"]').element as HTMLInputElement).value).toBe('');
  });

  it.each([
    ['a lone "@"', '@', null, []],
    ['a refusal', 'bad', refused('Invalid email address: bad'), [['error', 'Block', 'Invalid email address: bad']]],
    ['a reply without id', 'who@x.test', ok({ block: {} }), [['error', 'Block', 'No block id returned']]],
  ])('blocks nothing after %s and keeps the text', async (_case, typed, reply, toasts) => {
    const stub = listings(reply ? { [`POST ${M}/blocklist`]: reply } : {});
    await mountRules();
    await view.find('[data-testid="block-input"]').setValue(typed);
    await view.find('form').trigger('submit');
    await flushPromises();
    expect(stub.calls.filter((call) => call.method === 'POST')).toHaveLength(reply ? 1 : 0);
    expect(texts('[data-testid="blocked-value"]')).toHaveLength(3);
    expect((view.find('[data-testid="block-input"]').element as HTMLInputElement).value).toBe(typed);
    expect(toastLines()).toEqual(toasts);
  });

  it('unblocks an entry, reports a refusal, and cannot unblock an entry without id', async () => {
    const stub = listings({ [`DELETE /api/mail/blocklist/b1`]: ok({ _id: 'b1' }), [`DELETE /api/mail/blocklist/b2`]: refused('Block not found', 404) });
    await mountRules();
    const unblock = (index: number) => view.findAll('[data-testid="unblock"]')[index].trigger('click');
    await unblock(0);
    await flushPromises();
    expect(texts('[data-testid="blocked-value"]')).toEqual(['adverts.example', 'no-id.example']);
    await unblock(0);
    await flushPromises();
    expect(toastLines()).toEqual([['error', 'Unblock', 'Block not found']]);
    const before = stub.calls.length;
    await unblock(1);
    await flushPromises();
    expect(stub.calls).toHaveLength(before);
    expect(texts('[data-testid="blocked-value"]')).toEqual(['adverts.example', 'no-id.example']);
  });
});
