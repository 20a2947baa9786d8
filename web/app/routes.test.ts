import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { createMemoryHistory } from 'vue-router';
import { createAppRouter, hasWebmailToken, type RoutePages } from './routes';

const page = (name: string) => () => Promise.resolve(defineComponent({ name, render: () => h('div', name) }));
const pages: RoutePages = { login: page('login'), webmail: page('webmail'), confidentialViewer: page('confidential') };

async function land(path: string): Promise<{ fullPath: string; name: unknown; page: unknown }> {
  const router = createAppRouter(createMemoryHistory(), pages);
  await router.push(path);
  const route = router.currentRoute.value;
  const component = route.matched.at(-1)?.components?.default as { name?: string } | undefined;
  return { fullPath: route.fullPath, name: route.name, page: component?.name };
}

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('route guard', () => {
  it.each([
    // path, stored token, final address, route name
    ['/', null, '/webmail/login', 'webmail-login'],
    ['/', 'tok', '/webmail', 'webmail'],
    ['/no/such/page', null, '/webmail/login', 'webmail-login'],
    ['/no/such/page', 'tok', '/webmail', 'webmail'],
    ['/webmail/login', 'tok', '/webmail', 'webmail'],
    ['/webmail/login', null, '/webmail/login', 'webmail-login'],
    ['/webmail/login?add=1', 'tok', '/webmail/login?add=1', 'webmail-login'],
    ['/webmail/login?add=true', 'tok', '/webmail', 'webmail'],
    ['/webmail/inbox', null, '/webmail/login', 'webmail-login'],
    ['/webmail/inbox', 'tok', '/webmail/inbox', 'webmail-folder'],
    ['/webmail', '', '/webmail/login', 'webmail-login'],
    ['/', '', '/webmail/login', 'webmail-login'],
    ['/confidential/abc123', null, '/confidential/abc123', 'confidential-viewer'],
    ['/confidential/', 'tok', '/confidential/', 'confidential-viewer'],
    ['/webmail/settings?x=1', 'tok', '/webmail?x=1&tool=settings', 'webmail'],
    ['/webmail/settings', 'tok', '/webmail?tool=settings', 'webmail'],
    ['/webmail/settings?tool=filters', 'tok', '/webmail/settings?tool=filters', 'webmail-settings'],
    ['/webmail/settings?x=1', null, '/webmail/login', 'webmail-login'],
  ])('%s with token %j lands on %s', async (path, token, expected, name) => {
    if (token !== null) localStorage.setItem('webmail_token', token);
    const landed = await land(path);
    expect(landed.fullPath).toBe(expected);
    expect(landed.name).toBe(name);
  });

  it('gives the three mail routes the same page', async () => {
    localStorage.setItem('webmail_token', 'tok');
    const pagesSeen = [];
    for (const path of ['/webmail', '/webmail/sent', '/webmail/settings?tool=filters']) pagesSeen.push((await land(path)).page);
    expect(pagesSeen).toEqual(['webmail', 'webmail', 'webmail']);
  });

  it('counts storage that throws as signed out', async () => {
    localStorage.setItem('webmail_token', 'tok');
    const blocked = () => {
      throw new DOMException('blocked', 'SecurityError');
    };
    vi.stubGlobal('localStorage', { getItem: blocked, clear: () => undefined });
    expect(hasWebmailToken()).toBe(false);
    expect((await land('/webmail/inbox')).fullPath).toBe('/webmail/login');
  });
});
