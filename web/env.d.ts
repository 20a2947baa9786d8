/// <reference types="vite/client" />

declare const __VELMORA_API_ORIGIN__: string;
declare const __VELMORA_FONT_STYLE_HOST__: string;
declare const __VELMORA_APP_VERSION__: string;
/** ISO 8601 UTC time of the build; the same as "buildTime" of /version.json. */
declare const __VELMORA_BUILD_TIME__: string;

declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}
