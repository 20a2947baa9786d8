export * from './label-colors';
export * from './mail-labels';
export { provideMailLabels } from './provide-labels';
