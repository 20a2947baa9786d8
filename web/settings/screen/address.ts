// The settings screen and the address bar: which section a query opens, and the query after
// the user picks one.
import type { LocationQuery, LocationQueryRaw } from 'vue-router';
import { FALLBACK_SECTION, findSettingsSection, type SettingsSection } from './sections';

export const SECTION_PARAM = 'settingsSection';

function firstValue(query: LocationQuery, name: string): string {
  const value = query[name];
  const first = Array.isArray(value) ? value[0] : value;
  return typeof first === 'string' ? first : '';
}

export interface OpeningSection {
  selectedKey: string;
  /** On narrow screens: straight into the section rather than the list. */
  detailShown: boolean;
}

export function openingSection(query: LocationQuery): OpeningSection {
  const named = firstValue(query, SECTION_PARAM);
  return { selectedKey: named || FALLBACK_SECTION, detailShown: named !== '' };
}

/** The section drawn for a key; an unknown or unavailable key draws the profile section. */
export function shownSection(selectedKey: string): SettingsSection | undefined {
  return findSettingsSection(selectedKey) ?? findSettingsSection(FALLBACK_SECTION);
}

/** Every present parameter kept, the section set. */
export function queryWithSection(query: LocationQuery, key: string): LocationQueryRaw {
  return { ...query, [SECTION_PARAM]: key };
}
