// The web build's update manager, its banner and the worker's registration at start.
export { createWebUpdateManager, type WebUpdateManager, type WebUpdateStatus, type WebUpdateEnv } from './manager';
export { fetchVersionInfo, getAppVersion, getBuildTime, isNewerBuild, type VersionInfo } from './version-probe';
export { reloadWebApp } from './reload';
export {
  applyWebUpdate,
  checkForWebUpdate,
  dismissWebUpdate,
  getLastUpdateCheck,
  repairWebApp,
  startWebUpdates,
  webRepairing,
  webUpdateAvailable,
  webUpdateStatus,
} from './instance';
export { default as UpdateBanner } from './UpdateBanner.vue';
