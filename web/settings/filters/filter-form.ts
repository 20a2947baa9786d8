// The simple one-condition filter: its form, the choices it offers and how a stored filter reads.
import type { Translate } from '@/i18n/format';
import type { LegacyAction, LegacyField, LegacyOperator, MailFilterRule } from '../rules/rule-types';

export interface SimpleFilterForm {
  field: LegacyField;
  operator: LegacyOperator;
  value: string;
  action: LegacyAction;
  actionValue: string;
}

export function initialFilterForm(): SimpleFilterForm {
  return { field: 'from', operator: 'contains', value: '', action: 'move', actionValue: '' };
}

export const FIELD_CHOICES: { value: LegacyField; labelKey: string }[] = [
  { value: 'from', labelKey: 'filtersPanelExt.fieldFrom' },
  { value: 'to', labelKey: 'filtersPanelExt.fieldTo' },
  { value: 'subject', labelKey: 'filtersPanelExt.fieldSubject' },
];

export const OPERATOR_CHOICES: { value: LegacyOperator; labelKey: string }[] = [
  { value: 'contains', labelKey: 'filtersPanelExt.operatorContains' },
  { value: 'equals', labelKey: 'filtersPanelExt.operatorEquals' },
  { value: 'starts_with', labelKey: 'filtersPanelExt.operatorStartsWith' },
  { value: 'ends_with', labelKey: 'filtersPanelExt.operatorEndsWith' },
];

export const ACTION_CHOICES: { value: LegacyAction; labelKey: string }[] = [
  { value: 'move', labelKey: 'filtersPanelExt.actionMove' },
  { value: 'label', labelKey: 'filtersPanelExt.actionLabel' },
  { value: 'star', labelKey: 'filtersPanelExt.actionStar' },
  { value: 'mark_read', labelKey: 'filtersPanelExt.actionMarkRead' },
  { value: 'delete', labelKey: 'filtersPanelExt.actionDelete' },
];

/** The placeholder of the action's companion field; null when the action takes no value. */
export function actionValuePlaceholderKey(action: string): string | null {
  if (action === 'move') return 'filtersPanelExt.folderName';
  if (action === 'label') return 'filtersPanelExt.labelName';
  return null;
}

/** How a stored filter's field, operator and action read inside a sentence ("If subject contains …"). */
const IN_SENTENCE: Record<string, string> = {
  from: 'from',
  to: 'to',
  subject: 'subject',
  contains: 'contains',
  equals: 'equals',
  starts_with: 'startsWith',
  ends_with: 'endsWith',
  move: 'move',
  label: 'label',
  star: 'star',
  mark_read: 'markRead',
  delete: 'delete',
};

/** A word of the filter in the user's language; a value this client does not know is shown as stored. */
function inSentence(value: string, t: Translate, params: Record<string, unknown> = {}): string {
  const key = IN_SENTENCE[value];
  return key ? t(`filtersPanelExt.inSentence.${key}`, params) : value;
}

/** The condition of a one-condition filter, as its row and the "Filter created" toast say it. */
export function conditionLine(form: Pick<MailFilterRule, 'field' | 'operator' | 'value'>, t: Translate): string {
  const { field = '', operator = '', value = '' } = form;
  return t('filtersPanelExt.conditionLine', { field: inSentence(field, t), operator: inSentence(operator, t), value });
}

/** The action of a one-condition filter; its value is named only by the actions that take one. */
export function actionLine(form: Pick<MailFilterRule, 'action' | 'actionValue'>, t: Translate): string {
  const { action = '', actionValue = '' } = form;
  if (!IN_SENTENCE[action]) return [action, actionValue].filter(Boolean).join(' ');
  return inSentence(action, t, { value: actionValue });
}

/** After a save the next filter starts from the same field, operator and action. */
export function formAfterSave(form: SimpleFilterForm): SimpleFilterForm {
  return { ...form, value: '', actionValue: '' };
}

/** The wizard's rules carry condition and action lists instead of the one-condition fields. */
export function isListRule(rule: MailFilterRule): boolean {
  return Array.isArray(rule.conditions) || Array.isArray(rule.actions);
}
