import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api/errors';
import { i18n } from '@/i18n';
import { failureText } from './failure-text';

describe('failure text', () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;

  it.each([
    ['an error', new Error('boom'), 'boom'],
    ['a service error', new ApiError('Mailbox is full', 507), 'Mailbox is full'],
    ['an error without a message', new Error(''), 'fallback'],
    ['a string', 'disk full', 'disk full'],
    ['a blank string', '   ', 'fallback'],
    ['an object with a message', { message: 'quota exceeded', code: 7 }, 'quota exceeded'],
    ['an object with an empty message', { message: '' }, 'fallback'],
    ['any other object', { code: 5 }, '{"code":5}'],
    ['an empty object', {}, 'fallback'],
    ['a value JSON cannot write', circular, 'fallback'],
    ['null', null, 'fallback'],
    ['undefined', undefined, 'fallback'],
  ])('%s', (_name, failure, text) => {
    expect(failureText(failure, 'fallback')).toBe(text);
  });

  it('falls back to the catalogue\'s "try again" in the current language', () => {
    const english = failureText(undefined);
    expect(english).toBe(i18n.global.t('common.tryAgain'));
    i18n.global.locale.value = 'de';
    try {
      expect(failureText(new Error(''))).toBe(i18n.global.t('common.tryAgain'));
      expect(failureText(new Error(''))).not.toBe(english);
    } finally {
      i18n.global.locale.value = 'en';
    }
  });
});
