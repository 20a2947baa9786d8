// The text of a caught value, with the fallback the caller gives. Free of the catalogue, so
// modules that run outside the client (the archive under its bench) can use it.

/**
 * The failure's own text: an error's message, a `message` the service or a bridge put on a plain
 * object, a string that is not blank, or the JSON of any other value that says more than "{}".
 * Without any of these, the fallback.
 */
export function failureMessage(failure: unknown, fallback: string): string {
  if (failure instanceof Error) return failure.message || fallback;
  if (typeof failure === 'string') return failure.trim() !== '' ? failure : fallback;
  if (failure === undefined || failure === null) return fallback;
  const message = (failure as { message?: unknown }).message;
  if (typeof message === 'string') return message || fallback;
  try {
    const json = JSON.stringify(failure);
    return json !== undefined && json !== '{}' ? json : fallback;
  } catch {
    return fallback;
  }
}
