import { describe, expect, it } from 'vitest';
import { findBareDarkRules } from './dark-scope';

describe('bare dark rules in built style sheets', () => {
  it.each([
    ['.dark{color:#fff}', 1],
    ['.a{color:red}.dark{color:#f3f4f6;background:#1f2937}', 1],
    ['.a,.dark{color:red}', 1],
    ['.dark,.b{color:red}', 1],
    ['@media (min-width:768px){.dark{color:red}}', 1],
    ['.a{x:y}\n.dark {\n  color: red;\n}', 1],
    [':root.dark{--color-gray-50:#151922}', 0],
    ['.dark .update-restart-pill{background:#123845}', 0],
    ['.dark .a,.dark .b{color:red}', 0],
    ['.dark\\:bg-gray-800:where(.dark,.dark *){color:red}', 0],
    ['.darker{color:red}', 0],
    ['.x.dark{color:red}', 0],
  ])('%s → %i', (css, count) => {
    expect(findBareDarkRules(css)).toHaveLength(count);
  });
});
