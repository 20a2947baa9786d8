// What a section shows for a failed call: the service's own text when there is one.

/** The failure's own message when it has one, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : '';
  return message || fallback;
}
