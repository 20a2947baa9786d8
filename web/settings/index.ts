export { default as SettingsView } from './SettingsView.vue';
export {
  SETTINGS_SECTIONS,
  registerSettingsSection,
  availableSettingsSections,
  type SettingsSection,
  type SettingsSectionKey,
} from './screen/sections';
export { settingsSectionProps, type SettingsSectionEmits, type SettingsSectionProps, type SettingsUser } from './screen/contract';
export { useRecordSection, deepCopy, fieldsText } from './screen/record-section';
export { default as SectionFooter } from './screen/SectionFooter.vue';
export { default as WebmailFilters } from './filters/WebmailFilters.vue';
export { default as WebmailBlocklist } from './blocklist/WebmailBlocklist.vue';
export type { MailFilterRule, BlockedSender } from './rules/rule-types';
