import { i18n } from '@/i18n';

// The field texts of the kit: the select's placeholder, and a searchable select's hint while
// open and its line when nothing matches.
export interface FormFieldTexts {
  selectOption: string;
  typeToSearch: string;
  noResults: string;
}

export const formFieldTranslations: Readonly<Record<'en' | 'de', Readonly<FormFieldTexts>>> = {
  en: { selectOption: 'Select an option', typeToSearch: 'Type to search...', noResults: 'No results found' },
  de: { selectOption: 'Option auswählen', typeToSearch: 'Tippen zum Suchen …', noResults: 'Keine Treffer' },
};

/** The kit speaks the catalogue's current language; read when a field is created. */
export function formFieldTexts(): FormFieldTexts {
  return i18n.global.locale.value === 'de' ? formFieldTranslations.de : formFieldTranslations.en;
}
