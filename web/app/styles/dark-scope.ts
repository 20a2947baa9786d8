// The dark theme keys on the class on the root element. A rule whose selector is that class
// alone styles the root element itself: a scoped rule that wraps only the class in :global()
// compiles to one, and it then gives the whole page the colours meant for one component. The theme's own
// variables are set on `:root.dark`, so no bare `.dark` rule belongs in the built style sheets.
import type { Plugin } from 'vite';

const BARE_DARK_RULE = /(?:^|[{},;])\s*\.dark\s*[{,]/g;

/** The bare `.dark` selectors in a style sheet, each with a little of what follows it. */
export function findBareDarkRules(css: string): string[] {
  return [...css.matchAll(BARE_DARK_RULE)].map((match) => css.slice(match.index, match.index + match[0].length + 60).trim());
}

/** Fails the build when a built style sheet holds a bare `.dark` rule. */
export function darkScopeCheck(): Plugin {
  return {
    name: 'velmora-dark-scope-check',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== 'asset' || !file.fileName.endsWith('.css')) continue;
        const found = findBareDarkRules(String(file.source));
        if (found.length > 0) {
          this.error(`${file.fileName} has a bare .dark rule (write :global(.dark .x) in scoped styles): ${found.join(' | ')}`);
        }
      }
    },
  };
}
