// Stands in for the toast store on the probe page.
export function useToast() {
  return { error: () => '' };
}
