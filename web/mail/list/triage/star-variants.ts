// The one table of star variants for the whole client (rows, reader, the settings' picker).

/** The star's outline on a 24 × 24 grid, filled for a star variant and stroked for none. */
export const STAR_PATH = 'M12 2.5l2.94 5.96 6.56.95-4.75 4.63 1.12 6.54L12 17.5l-5.87 3.08 1.12-6.54L2.5 9.41l6.56-.95z';

export type StarGlyph = 'star' | 'bang' | 'check' | 'question' | 'double-arrow';

export interface StarVariant {
  id: string;
  /** The catalogue key of its name. */
  labelKey: string;
  color: string;
  glyph: StarGlyph;
}

export const starVariants: readonly StarVariant[] = [
  { id: 'yellow-star', labelKey: 'list.starYellowStar', color: '#f4b400', glyph: 'star' },
  { id: 'orange-star', labelKey: 'list.starOrangeStar', color: '#ff7537', glyph: 'star' },
  { id: 'red-star', labelKey: 'list.starRedStar', color: '#e53935', glyph: 'star' },
  { id: 'purple-star', labelKey: 'list.starPurpleStar', color: '#8e24aa', glyph: 'star' },
  { id: 'blue-star', labelKey: 'list.starBlueStar', color: '#1a73e8', glyph: 'star' },
  { id: 'green-star', labelKey: 'list.starGreenStar', color: '#34a853', glyph: 'star' },
  { id: 'yellow-bang', labelKey: 'list.starYellowBang', color: '#f4b400', glyph: 'bang' },
  { id: 'orange-bang', labelKey: 'list.starOrangeBang', color: '#ff7537', glyph: 'bang' },
  { id: 'red-bang', labelKey: 'list.starRedBang', color: '#e53935', glyph: 'bang' },
  { id: 'green-check', labelKey: 'list.starGreenCheck', color: '#34a853', glyph: 'check' },
  { id: 'purple-question', labelKey: 'list.starPurpleQuestion', color: '#8e24aa', glyph: 'question' },
  { id: 'blue-info', labelKey: 'list.starBlueArrow', color: '#1a73e8', glyph: 'double-arrow' },
];

export const DEFAULT_STARS_IN_USE: readonly string[] = ['yellow-star'];

export function findStarVariant(id: string | null | undefined): StarVariant | undefined {
  return id ? starVariants.find((variant) => variant.id === id) : undefined;
}

/** The variants a click steps through, in table order; none chosen means the yellow star. */
export function starCycle(starsInUse: readonly string[] | null | undefined): StarVariant[] {
  const inUse = starsInUse && starsInUse.length > 0 ? starsInUse : DEFAULT_STARS_IN_USE;
  return starVariants.filter((variant) => inUse.includes(variant.id));
}

/**
 * The value after one click: the first variant when the current one is not in the cycle,
 * else the next (the previous with Shift). Forward past the last clears the star;
 * backward past the first wraps to the last.
 */
export function nextStarValue(
  current: string | null | undefined,
  starsInUse: readonly string[] | null | undefined,
  backward = false,
): string | null {
  const cycle = starCycle(starsInUse);
  if (cycle.length === 0) return null;
  const index = cycle.findIndex((variant) => variant.id === current);
  if (index < 0) return cycle[0].id;
  if (backward) return index === 0 ? cycle[cycle.length - 1].id : cycle[index - 1].id;
  return index === cycle.length - 1 ? null : cycle[index + 1].id;
}
