import { describe, expect, it } from 'vitest';
import { flattenCatalogue, readCatalogueSources } from './build/catalogue-sources';
import { placeholderNames } from './build/message-format';
import { i18n, SUPPORTED_LOCALES } from './index';

const sources = readCatalogueSources();
const flat = Object.fromEntries(SUPPORTED_LOCALES.map((locale) => [locale, flattenCatalogue(sources[locale])]));
const english = flat.en;

function withParams(text: string): { params: Record<string, string>; expected: string } {
  const params = Object.fromEntries(placeholderNames(text).map((name) => [name, `<${name}:@|{}>`]));
  const expected = text.replace(/\{([A-Za-z_]\w*)\}/g, (_match, name: string) => params[name]);
  return { params, expected };
}

describe('catalogues', () => {
  it('hold exactly the supported locales', () => {
    expect(Object.keys(sources).sort()).toEqual([...SUPPORTED_LOCALES].sort());
  });

  it('have 55 namespaces and 1788 keys in every locale, the same in each', () => {
    for (const locale of SUPPORTED_LOCALES) {
      expect(Object.keys(sources[locale])).toHaveLength(55);
      expect(flat[locale].size).toBe(1788);
      expect([...flat[locale].keys()].sort()).toEqual([...english.keys()].sort());
    }
  });

  it('use the same placeholders per key in every locale', () => {
    const mismatches = [...english].flatMap(([key, text]) =>
      SUPPORTED_LOCALES.filter((locale) => placeholderNames(flat[locale].get(key) ?? '').join() !== placeholderNames(text).join()).map(
        (locale) => `${locale}:${key}`,
      ),
    );
    expect(mismatches).toEqual([]);
  });

  it('have no empty texts', () => {
    const empty = SUPPORTED_LOCALES.flatMap((locale) =>
      [...flat[locale]].filter(([, text]) => text.trim() === '').map(([key]) => `${locale}:${key}`),
    );
    expect(empty).toEqual([]);
  });

  it('render every text literally, filling only named placeholders', () => {
    const wrong: string[] = [];
    for (const locale of SUPPORTED_LOCALES) {
      for (const [key, text] of flat[locale]) {
        const { params, expected } = withParams(text);
        const rendered = i18n.global.t(key, params, { locale });
        if (rendered !== expected) wrong.push(`${locale}:${key} → ${JSON.stringify(rendered)}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it('gives the storage line in both languages', () => {
    const params = { used: '1.2 GB', total: '5 GB' };
    expect(i18n.global.t('sidebar.storageUsed', params, { locale: 'en' })).toBe('1.2 GB of 5 GB used');
    expect(i18n.global.t('sidebar.storageUsed', params, { locale: 'de' })).toBe('1.2 GB von 5 GB belegt');
  });
});
