import { describe, expect, it } from 'vitest';
import { serveDist } from './harness/static-server';
import { useBrowserSuite } from './harness/browser-suite';

describe('built web client in chromium', () => {
  const client = useBrowserSuite({ serve: () => serveDist() });

  it('loads the host page and mounts the client as a web build', async () => {
    const { page, errors } = await client.open('/', '#app > *');
    expect(await page.title()).toBe('Velmora Mail');
    expect(await page.locator('[data-platform]').first().getAttribute('data-platform')).toBe('web');
    expect(errors).toEqual([]);
  });
});
