export const SUPPORTED_LOCALES = ['en', 'de'] as const;

export type SupportedLocale = (typeof SUPPORTED_LOCALES)[number];

export interface LocaleLabel {
  /** The language's name in English. */
  label: string;
  /** The language's name in itself. */
  nativeName: string;
  flag: string;
}

// untranslated: the language list shows each language by its own name, the same in every locale.
export const LOCALE_LABELS: Record<SupportedLocale, LocaleLabel> = {
  en: { label: 'English', nativeName: 'English', flag: '🇬🇧' },
  de: { label: 'German', nativeName: 'Deutsch', flag: '🇩🇪' },
};

export const DEFAULT_LOCALE: SupportedLocale = 'en';

export function isSupportedLocale(value: unknown): value is SupportedLocale {
  return typeof value === 'string' && (SUPPORTED_LOCALES as readonly string[]).includes(value);
}
