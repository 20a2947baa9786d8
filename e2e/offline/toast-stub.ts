// Stands in for the toast store on the fixture page, which shows no toasts.
export function useToast() {
  return { error: () => '', info: () => '', success: () => '', warning: () => '' };
}
