export {
  useDesktopUpdater,
  createDesktopUpdater,
  type DesktopUpdateState,
  type DesktopUpdatePhase,
  type DesktopUpdater,
  type ReleaseHandle,
} from './desktop-updater';
export { installDesktopMenu, CHECK_UPDATES_ITEM_ID } from './desktop-menu';
export { showDesktopUpdateDialog } from './update-dialog';
export type { Translate } from './native';
