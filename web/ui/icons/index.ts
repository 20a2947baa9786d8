export { default as AppIcon } from './AppIcon.vue';
export { appIconRegistry, type AppIconName, type AppIconEntry } from './registry';
