// The menu item's action: one update check, then one native message box with its outcome.
import { isDesktopShell } from '@/app/platform';
import { useDesktopUpdater, type DesktopUpdater } from './desktop-updater';
import { pageBridge, type NativeBridge, type Translate } from './native';

export interface UpdateDialogEnvironment {
  isDesktop: () => boolean;
  bridge: NativeBridge;
  updater: () => DesktopUpdater;
}

const pageEnvironment: UpdateDialogEnvironment = {
  isDesktop: () => isDesktopShell(),
  bridge: pageBridge,
  updater: useDesktopUpdater,
};

const DIALOG_TITLE = 'Velmora Mail';

export async function showDesktopUpdateDialog(
  t: Translate,
  env: UpdateDialogEnvironment = pageEnvironment,
): Promise<void> {
  if (!env.isDesktop()) return;
  let running = '';
  try {
    running = String(await env.bridge.invoke<string>('plugin:app|version'));
  } catch {
    // The up-to-date message then shows an empty version.
  }
  const updater = env.updater();
  await updater.check();
  const { state } = updater;
  const found = state.version ?? '';
  let message: string;
  let kind: 'error' | undefined;
  if (state.error && !state.ready) {
    message = state.error;
    kind = 'error';
  } else if (state.ready) {
    message = t('appUpdates.checkReady', { version: found });
  } else if (state.available) {
    message = t('appUpdates.checkFound', { version: found });
  } else {
    message = t('appUpdates.checkNone', { version: running });
  }
  const args: Record<string, unknown> = { message, title: DIALOG_TITLE };
  if (kind) args.kind = kind;
  await env.bridge.invoke('plugin:dialog|message', args);
}
