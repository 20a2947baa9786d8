// The simple one-condition filter: its form, the choices it offers and how a stored filter reads.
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

/** The second line of the "Filter created" toast. */
export function filterCreatedLine(form: Pick<SimpleFilterForm, 'field' | 'operator' | 'value'>): string {
  return `${form.field} ${form.operator} "${form.value}"`;
}

/** After a save the next filter starts from the same field, operator and action. */
export function formAfterSave(form: SimpleFilterForm): SimpleFilterForm {
  return { ...form, value: '', actionValue: '' };
}

/** The wizard's rules carry condition and action lists instead of the one-condition fields. */
export function isListRule(rule: MailFilterRule): boolean {
  return Array.isArray(rule.conditions) || Array.isArray(rule.actions);
}
