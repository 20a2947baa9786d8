// Looks shared by the text-like fields (input, textarea, number, select box).

export function textFieldClasses(state: { error?: string; disabled?: boolean; withIcon?: boolean }): string[] {
  const classes = [
    'block w-full rounded-xl border-0 px-4 py-3 text-sm shadow-none outline-none transition-colors focus:ring-1 focus:outline-none',
  ];
  if (state.error) classes.push('bg-red-50 text-gray-900 hover:bg-red-50 focus:bg-red-50 focus:ring-red-500');
  else if (state.disabled) classes.push('bg-gray-50 disabled:text-gray-400');
  else classes.push('bg-gray-50 text-gray-900 hover:bg-gray-100 focus:bg-gray-100 focus:ring-gray-300');
  if (state.disabled) classes.push('cursor-not-allowed');
  if (state.withIcon) classes.push('pr-11');
  return classes;
}

export const LABEL_CLASSES = 'mb-2 block text-sm font-medium text-gray-700';
export const ERROR_CLASSES = 'mt-1.5 text-sm text-red-600';
export const HINT_CLASSES = 'mt-1.5 text-xs text-gray-500';
