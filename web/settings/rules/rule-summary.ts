// A rule in words: the "When" line from its conditions and the "Then" line from its actions,
// for both rule shapes.
import type { MailFilterRule, RuleAction, RuleCondition } from './rule-types';

export type Translate = (key: string) => string;

function conditionWords(condition: RuleCondition, t: Translate): string {
  const value = condition.value ?? '';
  switch (condition.field) {
    case 'from':
      return `${t('rules.matchFrom')}: ${value}`;
    case 'to':
      return `${t('rules.matchTo')}: ${value}`;
    case 'subject':
      return `${t('rules.matchSubject')}: ${value}`;
    case 'body':
      return condition.operator === 'not_contains' ? `${t('rules.matchNot')} "${value}"` : `${t('rules.matchContains')} "${value}"`;
    case 'has_attachment':
      return t('rules.matchHasAttachment');
    default:
      return value;
  }
}

export function conditionSummary(rule: MailFilterRule, t: Translate): string {
  if (Array.isArray(rule.conditions) && rule.conditions.length > 0) {
    return rule.conditions.map((condition) => conditionWords(condition, t)).join(', ');
  }
  if (rule.field === 'has_attachment') return t('rules.matchHasAttachment');
  if (rule.field && rule.value) {
    // The older shape's equals, starts_with and ends_with read like contains.
    const operator = rule.operator === 'not_contains' ? 'not_contains' : 'contains';
    return conditionWords({ field: rule.field, operator, value: rule.value }, t);
  }
  return t('rules.matchAnyMessage');
}

function actionWords(action: RuleAction, t: Translate): string | null {
  const value = action.value ?? '';
  switch (action.type) {
    case 'move':
      return value && value.toLowerCase() !== 'archive' ? `${t('rules.actionSkipInbox')} → ${value}` : t('rules.actionSkipInbox');
    case 'mark_read':
      return t('rules.actionMarkRead');
    case 'star':
      return t('rules.actionStar');
    case 'delete':
      return t('rules.actionDelete');
    case 'label':
      return value === 'important' ? t('rules.actionMarkImportant') : `${t('rules.actionApplyLabel')} ${value}`;
    case 'forward':
      return `${t('rules.actionForwardTo')} ${value}`;
    default:
      return null;
  }
}

function ruleActions(rule: MailFilterRule): RuleAction[] {
  if (Array.isArray(rule.actions)) return rule.actions;
  return rule.action ? [{ type: rule.action, value: rule.actionValue }] : [];
}

export function actionSummary(rule: MailFilterRule, t: Translate): string {
  const words = ruleActions(rule)
    .map((action) => actionWords(action, t))
    .filter((entry): entry is string => entry !== null);
  return words.length ? words.join(', ') : t('rules.actionDoNothing');
}
