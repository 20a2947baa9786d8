import { createI18n } from 'vue-i18n';
import catalogues from 'virtual:velmora-catalogues';
import type { Translate } from './format';
import { DEFAULT_LOCALE, isSupportedLocale, type SupportedLocale } from './locales';

export { SUPPORTED_LOCALES, LOCALE_LABELS, type SupportedLocale, type LocaleLabel } from './locales';

// Lookup order: current locale, then English, then the key itself.
export const i18n = createI18n({
  legacy: false,
  globalInjection: true,
  locale: DEFAULT_LOCALE,
  fallbackLocale: DEFAULT_LOCALE,
  messages: catalogues,
  missingWarn: false,
  fallbackWarn: false,
});

/** Applies a locale (English when unsupported) to every mounted text and to the html `lang`. */
export function setLocale(locale: string): SupportedLocale {
  const applied: SupportedLocale = isSupportedLocale(locale) ? locale : DEFAULT_LOCALE;
  i18n.global.locale.value = applied;
  if (typeof document !== 'undefined') document.documentElement.setAttribute('lang', applied);
  return applied;
}

/** The browser's primary language subtag when supported, else English. */
export function detectBrowserLocale(): SupportedLocale {
  if (typeof navigator === 'undefined') return DEFAULT_LOCALE;
  const subtag = (navigator.language || DEFAULT_LOCALE).toLowerCase().split('-')[0];
  return isSupportedLocale(subtag) ? subtag : DEFAULT_LOCALE;
}

/**
 * The mail page's language choice: a mailbox language setting that is not blank
 * decides (unsupported values give English); a blank one defers to the browser.
 */
export function chooseLocale(languageSetting: string | null | undefined): SupportedLocale {
  const setting = (languageSetting ?? '').trim();
  return setLocale(setting !== '' ? setting : detectBrowserLocale());
}

export function currentLocale(): SupportedLocale {
  const locale = i18n.global.locale.value;
  return isSupportedLocale(locale) ? locale : DEFAULT_LOCALE;
}

/** The current locale's text for a key, for code outside components (toasts raised by services). */
export function t(key: string, params: Record<string, unknown> = {}): string {
  return i18n.global.t(key, params);
}

/** The catalogue lookup of one locale, whichever locale is current. */
export function translatorFor(locale: SupportedLocale): Translate {
  return (key, params = {}) => i18n.global.t(key, params, { locale });
}
