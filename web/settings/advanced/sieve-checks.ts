// Two quick syntax checks of a Sieve script that catch a broken hand edit before it reaches
// the service, and the "last saved" wording.

type Translate = (key: string, params?: Record<string, unknown>) => string;

/** The problems found, in order; an empty or blank script has none. */
export function checkSieve(script: string, t: Translate): string[] {
  if (!script.trim()) return [];
  const errors: string[] = [];
  const opens = (script.match(/\{/g) ?? []).length;
  const closes = (script.match(/\}/g) ?? []).length;
  if (opens !== closes) errors.push(t('advancedView.errorUnbalancedBraces', { opens, closes }));
  const first = script
    .split(/\r?\n/)
    .map((line) => line.trim())
    .find((line) => line !== '' && !line.startsWith('#'));
  if (first !== undefined && !/^require\s*\[/.test(first)) errors.push(t('advancedView.errorMissingRequire'));
  return errors;
}

/** A mailbox without a script answers "not found": that is an empty script, not a failure. */
export function meansNoScript(message: string): boolean {
  return /(^|\D)404(\D|$)/.test(message) || /not found/i.test(message);
}

/** How long ago the script was saved, as of the section's clock. */
export function lastSavedText(lastSavedAt: number, clock: number, t: Translate): string {
  const seconds = Math.max(0, Math.floor((clock - lastSavedAt) / 1000));
  if (seconds < 5) return t('advancedView.lastSavedJustNow');
  if (seconds < 60) return t('advancedView.lastSavedSeconds', { count: seconds });
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return t(minutes === 1 ? 'advancedView.lastSavedMinute' : 'advancedView.lastSavedMinutes', { count: minutes });
  const hours = Math.floor(minutes / 60);
  return t(hours === 1 ? 'advancedView.lastSavedHour' : 'advancedView.lastSavedHours', { count: hours });
}
