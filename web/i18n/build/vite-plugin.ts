// Compiles the message catalogues into message functions at build time, so the
// page never needs the runtime message compiler (the desktop policy has no eval),
// and points `vue-i18n` at its runtime-only build.
import type { Plugin } from 'vite';
import { catalogueFiles, readCatalogueSources, type CatalogueTree } from './catalogue-sources';
import { parseMessage } from './message-format';

export const CATALOGUE_MODULE_ID = 'virtual:velmora-catalogues';
const RESOLVED_ID = '\0' + CATALOGUE_MODULE_ID;

/** JS source of one message function: literal chunks and named parameters. */
export function messageFunctionSource(text: string): string {
  const parts = parseMessage(text).map((part) =>
    typeof part === 'string' ? JSON.stringify(part) : `ctx.interpolate(ctx.named(${JSON.stringify(part.param)}))`,
  );
  return `(ctx) => ctx.normalize([${parts.join(', ')}])`;
}

function treeSource(tree: CatalogueTree): string {
  const entries = Object.entries(tree).map(([key, value]) => {
    const code = typeof value === 'string' ? messageFunctionSource(value) : treeSource(value);
    return `${JSON.stringify(key)}: ${code}`;
  });
  return `{${entries.join(',\n')}}`;
}

export function catalogueModuleSource(sources: Record<string, Record<string, CatalogueTree>>): string {
  const locales = Object.entries(sources).map(
    ([locale, namespaces]) => `${JSON.stringify(locale)}: ${treeSource(namespaces)}`,
  );
  return `export default {${locales.join(',\n')}};\n`;
}

export function velmoraI18n(): Plugin {
  return {
    name: 'velmora-i18n',
    enforce: 'pre',
    config() {
      return {
        resolve: {
          alias: [{ find: /^vue-i18n$/, replacement: 'vue-i18n/dist/vue-i18n.runtime.esm-bundler.js' }],
        },
        define: {
          __VUE_I18N_FULL_INSTALL__: 'true',
          __VUE_I18N_LEGACY_API__: 'false',
          __INTLIFY_PROD_DEVTOOLS__: 'false',
          __INTLIFY_DROP_MESSAGE_COMPILER__: 'true',
        },
      };
    },
    resolveId(id) {
      return id === CATALOGUE_MODULE_ID ? RESOLVED_ID : undefined;
    },
    load(id) {
      if (id !== RESOLVED_ID) return undefined;
      for (const file of catalogueFiles()) this.addWatchFile(file.path);
      return catalogueModuleSource(readCatalogueSources());
    },
  };
}
