import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CATALOGUE_DIR, flattenCatalogue, readCatalogueSources } from './build/catalogue-sources';
import { findKeyUses, scanKeyUses } from './build/key-usage';

const WEB_ROOT = join(CATALOGUE_DIR, '..', '..');

describe('key scan', () => {
  it.each([
    [`{{ $t('common.save') }}`, ['common.save']],
    [`t("setup.storage.title", { a: 1 })`, ['setup.storage.title']],
    ['i18n.global.t(`toasts.archived`)', ['toasts.archived']],
    [`const { t } = useI18n(); t( 'list.refresh' )`, ['list.refresh']],
    [`t(\`folders.\${slug}\`); te('folders.inbox'); split('a.b'); format('x.y')`, []],
    [`t('plain'); t(key)`, []],
  ])('finds the literal keys in %s', (source, keys) => {
    expect(findKeyUses(source, 'x.vue').map((use) => use.key)).toEqual(keys);
  });

  it('every key used in the client exists in the catalogue', () => {
    const known = flattenCatalogue(readCatalogueSources().en);
    const unknown = scanKeyUses(WEB_ROOT)
      .filter((use) => !known.has(use.key))
      .map((use) => `${use.file}:${use.line} ${use.key}`);
    expect(unknown).toEqual([]);
  });
});
