// Bundled libraries that look up the global object with Function('return this')() as a last
// resort. The desktop policy forbids generating code, and the bundle check refuses any such call,
// so the build answers that lookup with globalThis, which every engine we run on has.
import type { Plugin } from 'vite';

const GLOBAL_LOOKUP = /\bFunction\(\s*(['"`])return this\1\s*\)\(\)/g;

export function rewriteGlobalLookup(code: string): string | null {
  GLOBAL_LOOKUP.lastIndex = 0;
  return GLOBAL_LOOKUP.test(code) ? code.replace(GLOBAL_LOOKUP, 'globalThis') : null;
}

export function noCodeGeneration(): Plugin {
  return {
    name: 'velmora-no-code-generation',
    transform(code, id) {
      if (!id.includes('/node_modules/')) return null;
      const rewritten = rewriteGlobalLookup(code);
      return rewritten === null ? null : { code: rewritten, map: null };
    },
  };
}
