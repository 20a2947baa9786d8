import { afterEach, describe, expect, it, vi } from 'vitest';
import { deviceStorage, readJson, readKey, removeKey, tryWriteKey, writeKey } from './storage';

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('device storage', () => {
  it('reads, writes and removes through the real local storage', () => {
    expect(deviceStorage()).toBe(localStorage);
    writeKey('k', '{"a":1}');
    expect(readKey('k')).toBe('{"a":1}');
    expect(readJson('k')).toEqual({ a: 1 });
    expect(tryWriteKey('k', 'x')).toBe(true);
    expect(readJson('k')).toBeNull();
    removeKey('k');
    expect(readKey('k')).toBeNull();
  });

  const denied = () => {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  };
  it.each([
    ['blocked by the browser', () => Object.defineProperty(globalThis, 'localStorage', { configurable: true, get: denied })],
    ['missing', () => vi.stubGlobal('localStorage', undefined)],
  ])('never throws when storage is %s', (_name, breakStorage) => {
    const real = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    breakStorage();
    try {
      expect(deviceStorage()).toBeUndefined();
      expect(readKey('k')).toBeNull();
      expect(() => writeKey('k', 'v')).not.toThrow();
      expect(() => removeKey('k')).not.toThrow();
      expect(tryWriteKey('k', 'v')).toBe(false);
    } finally {
      if (real) Object.defineProperty(globalThis, 'localStorage', real);
    }
  });

  it('tells a full storage from a stored value', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => null,
      setItem: () => {
        throw new DOMException('Quota exceeded', 'QuotaExceededError');
      },
      removeItem: () => undefined,
    });
    expect(tryWriteKey('k', 'v')).toBe(false);
    expect(() => writeKey('k', 'v')).not.toThrow();
  });
});
