// Looks shared by the text-like fields (input, textarea, number, select box).
// Each state picks whole class sets so no two utilities fight over one property.

export interface TextFieldLook {
  error?: string;
  disabled?: boolean;
  withIcon?: boolean;
  /** The select box is a little tighter and less rounded than the text fields. */
  shape?: 'field' | 'select';
  /** Select boxes may be white with a grey border instead of grey filled. */
  fill?: 'gray' | 'white';
}

export function textFieldClasses(look: TextFieldLook): string[] {
  const classes = ['block w-full border-0 text-sm shadow-none outline-none transition-colors focus:ring-1 focus:outline-none'];
  classes.push(look.shape === 'select' ? 'rounded-lg px-4 py-2.5' : 'rounded-xl px-4 py-3');
  if (look.error) classes.push('bg-red-50 text-gray-900 focus:ring-red-500');
  else if (look.fill === 'white') classes.push('bg-white text-gray-900 ring-1 ring-gray-200 focus:ring-gray-300');
  else if (look.disabled) classes.push('bg-gray-50 disabled:text-gray-400');
  else classes.push('bg-gray-50 text-gray-900 hover:bg-gray-100 focus:bg-gray-100 focus:ring-gray-300');
  if (look.disabled) classes.push('cursor-not-allowed');
  if (look.withIcon) classes.push(look.shape === 'select' ? 'pr-10' : 'pr-11');
  return classes;
}

export const LABEL_CLASSES = 'mb-2 block text-sm font-medium text-gray-700';
export const ERROR_CLASSES = 'mt-1.5 text-sm text-red-600';
export const HINT_CLASSES = 'mt-1.5 text-xs text-gray-500';
