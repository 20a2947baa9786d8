// Numbers as the user's language writes them. Building an Intl formatter is costly, so each
// shape is built once per locale and kept.

/** A catalogue lookup handed to code outside components. */
export type Translate = (key: string, params?: Record<string, unknown>) => string;

const formatters = new Map<string, Intl.NumberFormat>();

function numberFormat(locale: string, fractionDigits: number | null): Intl.NumberFormat {
  const key = `${locale}|${fractionDigits ?? 'count'}`;
  let format = formatters.get(key);
  if (!format) {
    format =
      fractionDigits === null
        ? new Intl.NumberFormat(locale, { maximumFractionDigits: 0 })
        : new Intl.NumberFormat(locale, {
            minimumFractionDigits: fractionDigits,
            maximumFractionDigits: fractionDigits,
            useGrouping: false,
          });
    formatters.set(key, format);
  }
  return format;
}

/** A whole count with the locale's digit grouping: 12,345 in English, 12.345 in German. */
export function formatCount(value: number, locale: string): string {
  return numberFormat(locale, null).format(value);
}

/** A number with fixed decimals and no grouping, in the locale's decimal mark: 5.0 or 5,0. */
export function formatFixed(value: number, fractionDigits: number, locale: string): string {
  return numberFormat(locale, fractionDigits).format(value);
}

/** A size with its unit: "5,0 GB" in German. Units are written alike in every supported language. */
export function formatSize(value: number, fractionDigits: number, unit: string, locale: string): string {
  return `${formatFixed(value, fractionDigits, locale)} ${unit}`;
}
