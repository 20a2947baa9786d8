export * from './types';
export {
  LOCAL_ONLY_KEYS,
  SETTINGS_CACHE_PREFIX,
  createDefaultSettings,
  desktopOfflineStart,
  settingsCacheKey,
} from './defaults';
export { useMailboxSettings, type MailboxSettingsStore } from './store';
