// The sections built so far; each loads the first time it is shown.
import { registerSettingsSection } from './screen/sections';

registerSettingsSection('profile', () => import('./profile/ProfileView.vue'));
registerSettingsSection('security', () => import('./security/SecurityView.vue'));
registerSettingsSection('lookfeel', () => import('./lookfeel/LookFeelView.vue'));
registerSettingsSection('forwarding', () => import('./forwarding/ForwardingView.vue'));
registerSettingsSection('advanced', () => import('./advanced/AdvancedView.vue'));
registerSettingsSection('updates', () => import('./updates/AppUpdatesView.vue'));
