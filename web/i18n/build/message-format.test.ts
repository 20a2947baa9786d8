import { describe, expect, it } from 'vitest';
import { createI18n } from 'vue-i18n';
import { parseMessage, placeholderNames } from './message-format';
import { catalogueModuleSource, messageFunctionSource } from './vite-plugin';

describe('message format', () => {
  it.each([
    ['Plain text', ['Plain text']],
    ['{used} of {total} used', [{ param: 'used' }, ' of ', { param: 'total' }, ' used']],
    ['mail me @ home | work', ['mail me @ home | work']],
    ['@:common.save and @.upper:x', ['@:common.save and @.upper:x']],
    ['braces { } {} {1} {a b} {{x}}', ['braces { } {} {1} {a b} {', { param: 'x' }, '}']],
    ['require ["fileinto"]; if true { stop; }', ['require ["fileinto"]; if true { stop; }']],
    ["{'@'} stays as typed", ["{'@'} stays as typed"]],
  ])('parses %j', (text, parts) => {
    expect(parseMessage(text)).toEqual(parts);
  });

  it('lists each placeholder once, sorted', () => {
    expect(placeholderNames('{b} {a} {b}')).toEqual(['a', 'b']);
  });
});

describe('compiled catalogue module', () => {
  // Compiled sources are plain functions: no compiler, no eval at run time.
  it('emits message functions that fill named parameters and keep everything else', () => {
    const source = messageFunctionSource('Hi {name} @ {x');
    const fn = new Function(`return ${source}`)() as (ctx: unknown) => string;
    const ctx = {
      normalize: (values: unknown[]) => values.join(''),
      interpolate: (value: unknown) => String(value),
      named: (key: string) => ({ name: 'Ada' })[key],
    };
    expect(fn(ctx)).toBe('Hi Ada @ {x');
  });

  it('nests namespaces and groups by locale', () => {
    const source = catalogueModuleSource({ en: { setup: { title: 'Set up', split: { right: 'Right' } } } });
    expect(source).toMatch(/^export default \{"en": \{"setup": \{"title": \(ctx\) => .*"split": \{"right": /s);
    expect(source).not.toMatch(/eval|new Function/);
  });
});

describe('compiled catalogue in a live i18n instance', () => {
  const source = catalogueModuleSource({
    en: {
      fixture: {
        at: 'Write to me @ home',
        linked: 'Looks linked: @:common.save',
        pipe: 'Yes | No',
        braces: 'if size { stop; } {}',
        mixed: '{name} <{name}@example.com> | {1}',
      },
    },
  });
  const catalogues = new Function(source.replace('export default', 'return'))();
  const i18n = createI18n({ legacy: false, locale: 'en', messages: catalogues, missingWarn: false, fallbackWarn: false });

  it.each([
    ['fixture.at', {}, 'Write to me @ home'],
    ['fixture.linked', {}, 'Looks linked: @:common.save'],
    ['fixture.pipe', {}, 'Yes | No'],
    ['fixture.braces', {}, 'if size { stop; } {}'],
    ['fixture.mixed', { name: 'Ada' }, 'Ada <Ada@example.com> | {1}'],
  ])('%s renders literally', (key, params, expected) => {
    expect(i18n.global.t(key, params)).toBe(expected);
  });
});
