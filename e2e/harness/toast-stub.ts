// Stands in for the toast store on test pages that show no toasts.
export function useToast() {
  return { error: () => '', info: () => '', success: () => '', warning: () => '' };
}
