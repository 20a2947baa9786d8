// The sections the settings screen can show. The list, its order and each entry's label are
// fixed here; a section appears once its component is registered, so sections built later join
// by one registration without the screen knowing them.
import { defineAsyncComponent, markRaw, type Component } from 'vue';
import SectionLoading from './SectionLoading.vue';

export const SETTINGS_SECTIONS = [
  { key: 'profile', labelKey: 'settings.profile' },
  { key: 'security', labelKey: 'settings.security' },
  { key: 'signatures', labelKey: 'settings.signatures' },
  { key: 'lookfeel', labelKey: 'settings.lookAndFeel' },
  { key: 'composing', labelKey: 'settings.composing' },
  { key: 'inbox', labelKey: 'settings.inboxBehavior' },
  { key: 'labels', labelKey: 'settings.labelsAndFolders' },
  { key: 'rules', labelKey: 'settings.rules' },
  { key: 'filters', labelKey: 'tools.filters' },
  { key: 'blocklist', labelKey: 'tools.blocklist' },
  { key: 'forwarding', labelKey: 'settings.forwarding' },
  { key: 'keyboard', labelKey: 'settings.keyboard' },
  { key: 'data', labelKey: 'settings.dataExport' },
  { key: 'advanced', labelKey: 'settings.advanced' },
  { key: 'updates', labelKey: 'settings.appUpdates' },
] as const;

export type SettingsSectionKey = (typeof SETTINGS_SECTIONS)[number]['key'];

/**
 * The sections that edit the settings record. They are shown only on the service's record: on
 * this device's copy or the defaults, a save would write them over what the service holds.
 */
const RECORD_SECTIONS: ReadonlySet<string> = new Set<SettingsSectionKey>(['profile', 'signatures', 'lookfeel', 'composing', 'inbox', 'keyboard', 'advanced']);

export function editsSettingsRecord(key: string): boolean {
  return RECORD_SECTIONS.has(key);
}

/** The section shown when the address names none, or one that is not there. */
export const FALLBACK_SECTION: SettingsSectionKey = 'profile';

export interface SettingsSection {
  key: SettingsSectionKey;
  labelKey: string;
  component: Component;
}

type SectionModule = Component | { default: Component };

const registered = new Map<SettingsSectionKey, Component>();

export function isSettingsSectionKey(key: string): key is SettingsSectionKey {
  return SETTINGS_SECTIONS.some((entry) => entry.key === key);
}

/**
 * Makes a section available. Its component is loaded the first time it is shown; a second
 * registration under the same key replaces the first.
 */
export function registerSettingsSection(key: SettingsSectionKey, load: () => Promise<SectionModule>): void {
  registered.set(
    key,
    markRaw(
      defineAsyncComponent({
        loader: async () => {
          const module = await load();
          return 'default' in module ? (module.default as Component) : module;
        },
        loadingComponent: SectionLoading,
        delay: 150,
      }),
    ),
  );
}

/** Forgets a registration (for tests that build their own list). */
export function unregisterSettingsSection(key: SettingsSectionKey): void {
  registered.delete(key);
}

/** The registered sections in display order. */
export function availableSettingsSections(): SettingsSection[] {
  return SETTINGS_SECTIONS.flatMap((entry) => {
    const component = registered.get(entry.key);
    return component ? [{ key: entry.key, labelKey: entry.labelKey, component }] : [];
  });
}

export function findSettingsSection(key: string): SettingsSection | undefined {
  return availableSettingsSections().find((section) => section.key === key);
}
