import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick, ref } from 'vue';
import { buildDesktopMenu, installDesktopMenu, type DesktopMenuEnvironment, type MenuEntry } from './desktop-menu';
import { fakeBridge, LINUX_UA, MAC_UA, WINDOWS_UA, type FakeBridge } from './fake-bridge';
import type { Translate } from './native';

interface Node {
  kind: string;
  text: string;
  id?: string;
  children: number[];
}

// A shell menu in memory: the default menu's submenus by title, built through the menu commands.
function menuShell(titles: string[]) {
  const nodes = new Map<number, Node>();
  let next = 1;
  const add = (node: Node): MenuEntry => {
    nodes.set(next, node);
    return [next++, node.kind];
  };
  const root = add({ kind: 'Menu', text: '', children: [] });
  const rootNode = nodes.get(root[0])!;
  for (const title of titles) rootNode.children.push(add({ kind: 'Submenu', text: title, children: [] })[0]);
  let appMenu: number | null = null;
  const ids = (items: MenuEntry[]) => items.map(([rid]) => rid);
  const bridge = fakeBridge({
    'plugin:menu|create_default': () => root,
    'plugin:menu|items': ({ rid }) => nodes.get(rid as number)!.children.map((child) => [child, nodes.get(child)!.kind]),
    'plugin:menu|text': ({ rid }) => nodes.get(rid as number)!.text,
    'plugin:menu|new': ({ kind, options }) => {
      const o = options as { id?: string; text?: string; items?: MenuEntry[]; item?: string };
      return add({ kind: kind as string, text: o.text ?? o.item ?? '', id: o.id, children: ids(o.items ?? []) });
    },
    'plugin:menu|insert': ({ rid, items, position }) => {
      nodes.get(rid as number)!.children.splice(position as number, 0, ...ids(items as MenuEntry[]));
    },
    'plugin:menu|append': ({ rid, items }) => {
      nodes.get(rid as number)!.children.push(...ids(items as MenuEntry[]));
    },
    'plugin:menu|set_as_app_menu': ({ rid }) => {
      appMenu = rid as number;
    },
    'plugin:menu|set_text': ({ rid, text }) => {
      nodes.get(rid as number)!.text = text as string;
    },
  });
  // The application menu as titles: "Help[About, Check for Updates…]".
  const tree = (rid: number = appMenu ?? -1): string[] =>
    (nodes.get(rid)?.children ?? []).map((child) => {
      const node = nodes.get(child)!;
      return node.kind === 'Submenu' ? `${node.text}[${tree(child).join(', ')}]` : node.text;
    });
  return { bridge, tree, nodes };
}

const t: Translate = (key) => ({ 'appUpdates.menuCheck': 'Check for Updates…', 'native.help': 'Help' })[key] ?? key;

function env(bridge: FakeBridge, userAgent: string, extra: Partial<DesktopMenuEnvironment> = {}): DesktopMenuEnvironment {
  return { isDesktop: () => true, userAgent: () => userAgent, bridge, onCheck: () => {}, locale: null, ...extra };
}

afterEach(() => vi.restoreAllMocks());

describe('desktop menu trees', () => {
  it.each([
    ['File/Edit/Help', LINUX_UA, ['File', 'Edit', 'Help'], ['File[]', 'Edit[]', 'Help[Check for Updates…]']],
    ['Datei/Hilfe', WINDOWS_UA, ['Datei', 'Hilfe'], ['Datei[]', 'Hilfe[Check for Updates…]']],
    ['the last help submenu', LINUX_UA, ['Help', 'Window', 'Help Center'], ['Help[]', 'Window[]', 'Help Center[Check for Updates…]']],
    ['no help menu', LINUX_UA, ['File', 'View'], ['File[]', 'View[]', 'Help[Check for Updates…]']],
    ['a Mac user agent', MAC_UA, ['Velmora Mail', 'Edit', 'Help'], ['Velmora Mail[Separator, Check for Updates…]', 'Edit[]', 'Help[]']],
  ])('%s', async (_name, userAgent, titles, expected) => {
    const shell = menuShell(titles);
    await buildDesktopMenu(t, env(shell.bridge, userAgent));
    expect(shell.tree()).toEqual(expected);
    const item = shell.bridge.calls.find((call) => call.key === 'plugin:menu|new')!;
    expect(item.args.options).toEqual({ id: 'velmora-check-updates', text: 'Check for Updates…' });
  });

  it('puts the item right after the first entry of the Mac application menu', async () => {
    const shell = menuShell(['Velmora Mail']);
    const appMenu = [...shell.nodes.entries()].find(([, node]) => node.text === 'Velmora Mail')![1];
    appMenu.children.push(99, 100);
    shell.nodes.set(99, { kind: 'MenuItem', text: 'About', children: [] });
    shell.nodes.set(100, { kind: 'MenuItem', text: 'Quit', children: [] });
    await buildDesktopMenu(t, env(shell.bridge, MAC_UA));
    expect(shell.tree()).toEqual(['Velmora Mail[About, Separator, Check for Updates…, Quit]']);
  });

  it('runs the check dialog when the item is chosen', async () => {
    const shell = menuShell(['Help']);
    const onCheck = vi.fn();
    await buildDesktopMenu(t, env(shell.bridge, LINUX_UA, { onCheck }));
    shell.bridge.channels[0]('velmora-check-updates');
    expect(onCheck).toHaveBeenCalledWith(t);
  });
});

describe('installDesktopMenu', () => {
  it('installs once per page, even after a failure, and warns with the menu tag', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const bridge = fakeBridge({});
    await installDesktopMenu(t, env(bridge, LINUX_UA));
    await installDesktopMenu(t, env(bridge, LINUX_UA));
    expect(bridge.keys()).toEqual(['plugin:menu|create_default']);
    expect(warn).toHaveBeenCalledWith('[menu] could not install the desktop menu:', expect.stringContaining('not allowed'));
  });

  it('sets the item text again when the locale changes', async () => {
    vi.resetModules();
    const { installDesktopMenu: install } = await import('./desktop-menu');
    const shell = menuShell(['Help']);
    const locale = ref('en');
    const texts: Record<string, string> = { en: 'Check for Updates…', de: 'Nach Updates suchen…' };
    const translate: Translate = () => texts[locale.value];
    await install(translate, env(shell.bridge, LINUX_UA, { locale }));
    locale.value = 'de';
    await nextTick();
    await Promise.resolve();
    expect(shell.tree()).toEqual(['Help[Nach Updates suchen…]']);
  });

  it('does nothing outside the desktop shell', async () => {
    vi.resetModules();
    const { installDesktopMenu: install } = await import('./desktop-menu');
    const bridge = fakeBridge({});
    await install(t, { ...env(bridge, LINUX_UA), isDesktop: () => false });
    expect(bridge.calls).toEqual([]);
  });
});
