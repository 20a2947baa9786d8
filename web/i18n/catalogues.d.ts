// The compiled catalogues, produced at build time by build/vite-plugin.ts.
declare module 'virtual:velmora-catalogues' {
  import type { MessageFunction } from 'vue-i18n';
  type CompiledTree = { [key: string]: MessageFunction<string> | CompiledTree };
  const catalogues: Record<string, CompiledTree>;
  export default catalogues;
}
