import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import { chooseLocale, detectBrowserLocale, i18n, setLocale } from './index';

afterEach(() => {
  vi.unstubAllGlobals();
  setLocale('en');
});

const t = (key: string, params?: Record<string, unknown>) => i18n.global.t(key, params ?? {});

describe('setLocale', () => {
  it.each([
    ['de', 'de'],
    ['en', 'en'],
    ['fr', 'en'],
    ['', 'en'],
    ['DE', 'en'],
  ])('setLocale(%j) applies %j to the catalogue and the html lang', (given, applied) => {
    expect(setLocale(given)).toBe(applied);
    expect(i18n.global.locale.value).toBe(applied);
    expect(document.documentElement.getAttribute('lang')).toBe(applied);
  });

  it('switches mounted texts at once', async () => {
    const wrapper = mount(defineComponent({ template: '<p>{{ $t("common.save") }}</p>' }), {
      global: { plugins: [i18n] },
    });
    expect(wrapper.text()).toBe('Save');
    setLocale('de');
    await nextTick();
    expect(wrapper.text()).toBe('Speichern');
  });
});

describe('detectBrowserLocale', () => {
  it.each([
    ['de-AT', 'de'],
    ['DE', 'de'],
    ['pt-BR', 'en'],
    ['fr', 'en'],
    ['en-GB', 'en'],
    ['', 'en'],
  ])('navigator.language %j gives %j', (language, expected) => {
    vi.stubGlobal('navigator', { language });
    expect(detectBrowserLocale()).toBe(expected);
  });

  it('gives English without a navigator', () => {
    vi.stubGlobal('navigator', undefined);
    expect(detectBrowserLocale()).toBe('en');
  });
});

describe('chooseLocale', () => {
  it.each([
    ['de', 'fr-FR', 'de'],
    ['  de ', 'en', 'de'],
    ['xx', 'de-DE', 'en'],
    ['   ', 'de-CH', 'de'],
    ['', 'pt-BR', 'en'],
    [undefined, 'de', 'de'],
  ])('setting %j with browser %j picks %j', (setting, browser, expected) => {
    vi.stubGlobal('navigator', { language: browser });
    expect(chooseLocale(setting)).toBe(expected);
  });
});

describe('lookup', () => {
  it('falls back from the current locale to English, then to the key', () => {
    setLocale('de');
    expect(t('common.cancel')).toBe('Abbrechen');
    expect(t('no.such.key')).toBe('no.such.key');
    expect(i18n.global.te('common.cancel')).toBe(true);
    expect(i18n.global.te('no.such.key')).toBe(false);
  });
});
