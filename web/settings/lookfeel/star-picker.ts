// The star pack: which glyphs a click in the list cycles through. The stored list always
// follows the order of the one variant table, whatever the order of picking; ids this client
// does not know (a newer client's, kept by the service) stay in the list behind the known ones.
import { starVariants, type StarVariant } from '@/mail/list/triage';

export type StarRow = 'in' | 'out';

export function starsInUse(value: readonly string[]): StarVariant[] {
  return value.flatMap((id) => starVariants.find((variant) => variant.id === id) ?? []);
}

export function starsNotInUse(value: readonly string[]): StarVariant[] {
  return starVariants.filter((variant) => !value.includes(variant.id));
}

export function moveStar(value: readonly string[], id: string, target: StarRow): string[] {
  const chosen = new Set(value);
  if (target === 'in') chosen.add(id);
  else chosen.delete(id);
  const known = starVariants.filter((variant) => chosen.has(variant.id)).map((variant) => variant.id);
  const unknown = value.filter((entry, index) => !starVariants.some((variant) => variant.id === entry) && value.indexOf(entry) === index);
  return [...known, ...unknown];
}
