// The sections built so far; each loads the first time it is shown.
import { registerSettingsSection } from './screen/sections';

registerSettingsSection('profile', () => import('./profile/ProfileView.vue'));
registerSettingsSection('security', () => import('./security/SecurityView.vue'));
registerSettingsSection('lookfeel', () => import('./lookfeel/LookFeelView.vue'));
registerSettingsSection('data', () => import('./data/DataView.vue'));
registerSettingsSection('forwarding', () => import('./forwarding/ForwardingView.vue'));
registerSettingsSection('advanced', () => import('./advanced/AdvancedView.vue'));
registerSettingsSection('updates', () => import('./updates/AppUpdatesView.vue'));
registerSettingsSection('labels', () => import('./labels/LabelsFoldersView.vue'));
registerSettingsSection('rules', () => import('./rules/RulesView.vue'));
registerSettingsSection('filters', () => import('./filters/WebmailFilters.vue'));
registerSettingsSection('blocklist', () => import('./blocklist/WebmailBlocklist.vue'));
registerSettingsSection('signatures', () => import('./signatures/SignaturesView.vue'));
registerSettingsSection('composing', () => import('./composing/ComposingView.vue'));
registerSettingsSection('inbox', () => import('./inbox/InboxBehaviorView.vue'));
registerSettingsSection('keyboard', () => import('./keyboard/KeyboardView.vue'));
