export type FormFieldType = 'input' | 'textarea' | 'number' | 'toggle' | 'checkbox' | 'radio' | 'select';

export type OptionValue = string | number | boolean | object | null;

export interface SelectOptionObject {
  value: OptionValue;
  label: string;
  description?: string;
  disabled?: boolean;
  /** A group heading: drawn as a caption, never selectable. */
  isHeader?: boolean;
}

export type SelectOption = string | SelectOptionObject;

export interface NormalizedOption extends SelectOptionObject {
  key: string;
}

/** Same primitive, or two objects with equal JSON texts. */
export function optionValuesEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a === 'object' && a !== null && typeof b === 'object' && b !== null) {
    try {
      return JSON.stringify(a) === JSON.stringify(b);
    } catch {
      return false;
    }
  }
  return false;
}

export function normalizeOptions(options: readonly SelectOption[] | undefined): NormalizedOption[] {
  return (options ?? []).map((option, index) =>
    typeof option === 'string'
      ? { value: option, label: option, key: `${index}` }
      : { ...option, key: `${index}` },
  );
}

export function findSelectedOption(options: readonly NormalizedOption[], value: unknown): NormalizedOption | undefined {
  return options.find((option) => !option.isHeader && optionValuesEqual(option.value, value));
}

/** Case-insensitive match of the search text against label or description; headings are filtered too. */
export function filterOptions(options: readonly NormalizedOption[], search: string): NormalizedOption[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...options];
  return options.filter(
    (option) =>
      option.label.toLowerCase().includes(needle) || (option.description ?? '').toLowerCase().includes(needle),
  );
}
