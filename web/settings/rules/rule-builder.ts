// The new-rule wizard's form and the rule it makes: conditions and actions in a fixed order,
// each only when given.
import type { MailFilterRule, RuleAction, RuleCondition } from './rule-types';
import { t } from '@/i18n';

export interface RuleWizardForm {
  from: string;
  to: string;
  subject: string;
  hasWords: string;
  doesNotHave: string;
  hasAttachment: boolean;
  skipInbox: boolean;
  markRead: boolean;
  star: boolean;
  /** The chosen label's slug; "Apply label" is ticked exactly while one is chosen. */
  labelSlug: string;
  /** "Forward it to an address" is ticked exactly while this holds text. */
  forwardTo: string;
  deleteIt: boolean;
  markImportant: boolean;
}

export function emptyRuleWizardForm(): RuleWizardForm {
  return {
    from: '',
    to: '',
    subject: '',
    hasWords: '',
    doesNotHave: '',
    hasAttachment: false,
    skipInbox: false,
    markRead: false,
    star: false,
    labelSlug: '',
    forwardTo: '',
    deleteIt: false,
    markImportant: false,
  };
}


export function ruleConditions(form: RuleWizardForm): RuleCondition[] {
  const conditions: RuleCondition[] = [];
  const text = (field: RuleCondition['field'], operator: RuleCondition['operator'], raw: string) => {
    const value = raw.trim();
    if (value) conditions.push({ field, operator, value });
  };
  text('from', 'contains', form.from);
  text('to', 'contains', form.to);
  text('subject', 'contains', form.subject);
  text('body', 'contains', form.hasWords);
  text('body', 'not_contains', form.doesNotHave);
  if (form.hasAttachment) conditions.push({ field: 'has_attachment', operator: 'contains', value: '' });
  return conditions;
}

export function ruleActions(form: RuleWizardForm): RuleAction[] {
  const actions: RuleAction[] = [];
  if (form.skipInbox) actions.push({ type: 'move', value: 'Archive' });
  if (form.markRead) actions.push({ type: 'mark_read' });
  if (form.star) actions.push({ type: 'star' });
  if (form.labelSlug) actions.push({ type: 'label', value: form.labelSlug });
  if (form.markImportant) actions.push({ type: 'label', value: 'important' });
  const forward = form.forwardTo.trim();
  if (forward) actions.push({ type: 'forward', value: forward });
  if (form.deleteIt) actions.push({ type: 'delete' });
  return actions;
}

/** The error of step 1, or empty when the wizard may go on to the actions. */
export function conditionsError(form: RuleWizardForm): string {
  return ruleConditions(form).length ? '' : t('rules.noCondition');
}

export function buildRule(form: RuleWizardForm): MailFilterRule {
  return { conditions: ruleConditions(form), actions: ruleActions(form) };
}
