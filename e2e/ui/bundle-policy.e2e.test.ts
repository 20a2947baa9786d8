// The desktop content policy allows no eval: the built client must not carry any
// run-time code generation, message compiling included (catalogues are compiled at build).
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { DIST_DIR } from '../harness/static-server';

const CODE_GENERATION = /\bnew Function\s*\(|(?<![\w$.])eval\s*\(|\bFunction\s*\(\s*["'`]/;

describe('built client bundle', () => {
  const scripts = readdirSync(join(DIST_DIR, 'assets')).filter((name) => name.endsWith('.js'));

  it('has scripts to check', () => {
    expect(scripts.length).toBeGreaterThan(0);
  });

  it('generates no code at run time', () => {
    const offenders = scripts.filter((name) => CODE_GENERATION.test(readFileSync(join(DIST_DIR, 'assets', name), 'utf8')));
    expect(offenders).toEqual([]);
  });

  it('carries the German catalogue', () => {
    const all = scripts.map((name) => readFileSync(join(DIST_DIR, 'assets', name), 'utf8')).join('\n');
    expect(all.includes('Erneut versuchen'), 'German texts in the bundle').toBe(true);
  });
});
