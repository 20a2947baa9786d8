// The settings-record fields of the advanced section, in the order their snapshot is written,
// and what each control shows while the record lacks its field.

export const ADVANCED_FIELDS = ['autoAdvance', 'legacyMultipleInboxes', 'templatesEnabled', 'unreadMessageIcon'] as const;

export const ADVANCED_SHOWN_WHEN_ABSENT = {
  autoAdvance: 'threadlist',
  legacyMultipleInboxes: false,
  templatesEnabled: false,
  unreadMessageIcon: false,
} as const;

export const AUTO_ADVANCE_CHOICES = [
  { value: 'next', key: 'advancedView.autoAdvanceNext' },
  { value: 'prev', key: 'advancedView.autoAdvancePrev' },
  { value: 'threadlist', key: 'advancedView.autoAdvanceList' },
] as const;

export const EXPERIMENT_TOGGLES = [
  { field: 'legacyMultipleInboxes', key: 'advancedView.splitInboxLabel' },
  { field: 'templatesEnabled', key: 'advancedView.templatesEnabledLabel' },
  { field: 'unreadMessageIcon', key: 'advancedView.unreadIconLabel' },
] as const;
