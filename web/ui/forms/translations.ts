import { i18n } from '@/i18n';

// The field texts of the kit. Only the select placeholder is shown by the field
// types in use; the search hint and the empty-result line stay English.
export interface FormFieldTexts {
  selectOption: string;
}

export const formFieldTranslations: Readonly<Record<'en' | 'de', Readonly<FormFieldTexts>>> = {
  en: { selectOption: 'Select an option' },
  de: { selectOption: 'Option auswählen' },
};

/** The kit speaks the catalogue's current language; read when a field is created. */
export function formFieldTexts(): FormFieldTexts {
  return i18n.global.locale.value === 'de' ? formFieldTranslations.de : formFieldTranslations.en;
}
