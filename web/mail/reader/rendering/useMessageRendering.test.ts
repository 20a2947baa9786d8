import { afterEach, describe, expect, it, vi } from 'vitest';

async function freshModule() {
  vi.resetModules();
  return import('./useMessageRendering');
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('useMessageRendering', () => {
  it.each([
    [null, 'inline'],
    ['frame', 'frame'],
    ['Frame', 'inline'],
    ['inline', 'inline'],
  ])('reads a stored %j as %s', async (stored, expected) => {
    if (stored !== null) localStorage.setItem('velmora.messageRendering', stored);
    const { useMessageRendering } = await freshModule();
    expect(useMessageRendering().rendering.value).toBe(expected);
  });

  it('shares one value and stores changes', async () => {
    const { useMessageRendering } = await freshModule();
    useMessageRendering().setRendering('frame');
    expect(useMessageRendering().rendering.value).toBe('frame');
    expect(localStorage.getItem('velmora.messageRendering')).toBe('frame');
  });

  it('falls back to inline and still switches when storage fails', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { useMessageRendering } = await freshModule();
    const { rendering, setRendering } = useMessageRendering();
    expect(rendering.value).toBe('inline');
    setRendering('frame');
    expect(rendering.value).toBe('frame');
  });
});
