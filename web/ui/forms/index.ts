export { default as forms } from './FormField.vue';
export { useDropdownRegistry } from './dropdown-registry';
export { formFieldTranslations, formFieldTexts } from './translations';
export { optionValuesEqual, type SelectOption, type SelectOptionObject, type OptionValue, type FormFieldType } from './options';
export { choosePlacement, type DropdownPlacement } from './placement';
