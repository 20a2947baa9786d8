// The one native menu entry of the desktop client: "Check for Updates…" in the
// application menu, whose action runs a check and shows its outcome.
import { watch, type WatchSource } from 'vue';
import { isDesktopShell } from '@/app/platform';
import { i18n } from '@/i18n';
import { isMacUserAgent, pageBridge, type NativeBridge, type Translate } from './native';
import { showDesktopUpdateDialog } from './update-dialog';

export const CHECK_UPDATES_ITEM_ID = 'velmora-check-updates';

/** A menu entry as the shell names it: resource id and kind. */
export type MenuEntry = [number, string];

export interface DesktopMenuEnvironment {
  isDesktop: () => boolean;
  userAgent: () => string;
  bridge: NativeBridge;
  /** Runs when the item is chosen. */
  onCheck: (t: Translate) => void;
  /** The active locale: the item's text is set again when it changes. */
  locale: WatchSource<unknown> | null;
}

const pageEnvironment: DesktopMenuEnvironment = {
  isDesktop: () => isDesktopShell(),
  userAgent: () => (typeof navigator === 'undefined' ? '' : navigator.userAgent),
  bridge: pageBridge,
  onCheck: (t) => void showDesktopUpdateDialog(t),
  locale: () => i18n.global.locale.value,
};

function isHelpTitle(title: string): boolean {
  return /help|hilfe/i.test(title);
}

/** Builds the item into the shell's default menu and makes that the application menu. */
export async function buildDesktopMenu(t: Translate, env: DesktopMenuEnvironment): Promise<MenuEntry> {
  const { bridge } = env;
  const menu = await bridge.invoke<MenuEntry>('plugin:menu|create_default');
  const [menuRid, menuKind] = menu;
  const entries = await bridge.invoke<MenuEntry[]>('plugin:menu|items', { rid: menuRid, kind: menuKind });

  const item = await bridge.invoke<MenuEntry>('plugin:menu|new', {
    kind: 'MenuItem',
    options: { id: CHECK_UPDATES_ITEM_ID, text: t('appUpdates.menuCheck') },
    handler: bridge.channel(() => env.onCheck(t)),
  });

  const first = entries[0];
  if (isMacUserAgent(env.userAgent()) && first && first[1] === 'Submenu') {
    const separator = await bridge.invoke<MenuEntry>('plugin:menu|new', {
      kind: 'Predefined',
      options: { item: 'Separator' },
      handler: bridge.channel(() => {}),
    });
    await bridge.invoke('plugin:menu|insert', { rid: first[0], kind: first[1], items: [separator, item], position: 1 });
  } else {
    let help: MenuEntry | null = null;
    for (const entry of entries) {
      if (entry[1] !== 'Submenu') continue;
      const title = await bridge.invoke<string>('plugin:menu|text', { rid: entry[0], kind: entry[1] });
      if (isHelpTitle(String(title))) help = entry;
    }
    if (help) {
      await bridge.invoke('plugin:menu|append', { rid: help[0], kind: help[1], items: [item] });
    } else {
      const submenu = await bridge.invoke<MenuEntry>('plugin:menu|new', {
        kind: 'Submenu',
        options: { text: t('native.help'), items: [item] },
        handler: bridge.channel(() => {}),
      });
      await bridge.invoke('plugin:menu|append', { rid: menuRid, kind: menuKind, items: [submenu] });
    }
  }

  await bridge.invoke('plugin:menu|set_as_app_menu', { rid: menuRid });
  return item;
}

function followLocale(item: MenuEntry, t: Translate, env: DesktopMenuEnvironment): void {
  if (!env.locale) return;
  watch(env.locale, () => {
    env.bridge
      .invoke('plugin:menu|set_text', { rid: item[0], kind: item[1], text: t('appUpdates.menuCheck') })
      .catch((failure: unknown) => console.warn('[menu] could not install the desktop menu:', failure));
  });
}

let installed = false;

/** Installs the menu item once per page; a failure is not retried. */
export async function installDesktopMenu(t: Translate, env: DesktopMenuEnvironment = pageEnvironment): Promise<void> {
  if (!env.isDesktop() || installed) return;
  installed = true;
  try {
    const item = await buildDesktopMenu(t, env);
    followLocale(item, t, env);
  } catch (failure) {
    console.warn('[menu] could not install the desktop menu:', failure);
  }
}
