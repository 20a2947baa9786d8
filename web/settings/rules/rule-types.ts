// Incoming-mail rules and blocked senders as the mail service keeps them. Two rule shapes live
// side by side in one list: the wizard's (several conditions and actions) and the older
// one-condition filter.

export type ConditionField = 'from' | 'to' | 'subject' | 'body' | 'has_attachment';
export type ConditionOperator = 'contains' | 'not_contains';
export type RuleActionType = 'move' | 'mark_read' | 'star' | 'label' | 'forward' | 'delete';

export interface RuleCondition {
  field: ConditionField | string;
  operator: ConditionOperator | string;
  /** Empty for has_attachment. */
  value: string;
}

export interface RuleAction {
  type: RuleActionType | string;
  /** The folder for move, the label slug for label, the address for forward. */
  value?: string;
}

export type LegacyField = 'from' | 'to' | 'subject';
export type LegacyOperator = 'contains' | 'equals' | 'starts_with' | 'ends_with';
export type LegacyAction = 'move' | 'label' | 'star' | 'mark_read' | 'delete';

export interface MailFilterRule {
  _id?: string;
  conditions?: RuleCondition[];
  actions?: RuleAction[];
  field?: LegacyField | string;
  operator?: LegacyOperator | string;
  value?: string;
  action?: LegacyAction | string;
  actionValue?: string;
  [extra: string]: unknown;
}

export type BlockType = 'email' | 'domain';

/** An entry of the block list as the service lists it. */
export interface BlockedSender {
  _id?: string;
  value?: string;
  email?: string;
  address?: string;
  domain?: string;
  [extra: string]: unknown;
}

export interface BlocklistListing {
  blockedEmails?: BlockedSender[];
  blockedDomains?: BlockedSender[];
}

