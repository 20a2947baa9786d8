// The test command's closing line, from ctest's reports and the test programs' own.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';

const SCRIPT = fileURLToPath(new URL('./summarize-tests.mjs', import.meta.url));

/** ctest's JUnit report as `ctest --output-junit` writes it, for tests of the given statuses. */
function ctestXml(cases: Record<string, 'run' | 'fail' | 'notrun' | 'disabled'>): string {
  const entries = Object.entries(cases).map(
    ([name, status]) =>
      `\t<testcase name="${name}" classname="${name}" time="0.1" status="${status}">\n` +
      (status === 'fail' ? '\t\t<failure message=""/>\n' : status === 'notrun' ? '\t\t<skipped message="skip"/>\n' : '') +
      '\t\t<system-out>[ RUN      ] x &lt;y&gt;\n</system-out>\n\t</testcase>\n',
  );
  return `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\ttests="${entries.length}"\n\t>\n${entries.join('')}</testsuite>\n`;
}

/** A GoogleTest program's report (gtest 1.12's XML): `Suite.Case` → outcome. */
function gtestXml(cases: Record<string, 'ok' | 'failed' | 'skipped' | 'disabled'>): string {
  const entries = Object.entries(cases).map(([id, outcome]) => {
    const [suite, name] = id.split('.');
    const status = outcome === 'disabled' ? 'notrun' : 'run';
    const result = outcome === 'skipped' ? 'skipped' : outcome === 'disabled' ? 'suppressed' : 'completed';
    const open = `    <testcase name="${name}" file="a_test.cpp" line="1" status="${status}" result="${result}" time="0.01" classname="${suite}"`;
    if (outcome === 'failed') return `${open}>\n      <failure message="a_test.cpp:3&#x0A;Expected equality" type=""><![CDATA[a_test.cpp:3\nExpected <1>]]></failure>\n    </testcase>\n`;
    if (outcome === 'skipped') return `${open}>\n      <skipped message="a_test.cpp:4"><![CDATA[]]></skipped>\n    </testcase>\n`;
    return `${open} />\n`;
  });
  return `<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="${entries.length}" name="AllTests">\n  <testsuite name="S" tests="${entries.length}">\n${entries.join('')}  </testsuite>\n</testsuites>\n`;
}

interface Fixture {
  name: string;
  files: Record<string, string>;
  steps?: string[];
  lines: string[];
}

const folders: string[] = [];
afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

function summarize(fixture: Fixture): { lines: string[]; status: number | null } {
  const dir = mkdtempSync(join(tmpdir(), 'summarize-'));
  folders.push(dir);
  for (const [path, text] of Object.entries(fixture.files)) {
    mkdirSync(join(dir, path, '..'), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
  if (fixture.steps) writeFileSync(join(dir, 'steps.txt'), `${fixture.steps.join('\n')}\n`);
  const run = spawnSync(process.execPath, [SCRIPT, dir], { encoding: 'utf8' });
  return { lines: run.stdout.trim().split('\n'), status: run.status };
}

describe('the closing line', () => {
  it.each<Fixture>([
    {
      name: 'a test case a ctest test: skipped and disabled ones are skipped, failed ones named',
      files: { 'ctest.xml': ctestXml({ 'A.One': 'run', 'A.Two': 'fail', 'A.Three': 'notrun', 'A.Four': 'disabled', 'packaging.x': 'run' }) },
      steps: ['ctest failed'],
      lines: ['failed: A.Two', '2 passed, 1 failed, 2 skipped'],
    },
    {
      name: "a whole program a ctest test: each case of the program's own report counts",
      files: {
        'ctest-asan.xml': ctestXml({ velmora_a_tests: 'run', velmora_b_tests: 'fail' }),
        'ctest-asan-programs/velmora_a_tests.xml': gtestXml({ 'A.One': 'ok', 'A.Two': 'ok', 'A.Three': 'skipped', 'A.Four': 'disabled' }),
        'ctest-asan-programs/velmora_b_tests.xml': gtestXml({ 'B.One': 'ok', 'B.Two': 'failed', 'B.Three': 'failed' }),
      },
      steps: ['ctest (sanitizers) failed'],
      lines: ['failed: B.Two', 'failed: B.Three', '3 passed, 2 failed, 2 skipped'],
    },
    {
      name: 'a program that ended without its report (a crash, a time-out) fails as itself',
      files: {
        'ctest-asan.xml': ctestXml({ velmora_a_tests: 'run', velmora_b_tests: 'fail' }),
        'ctest-asan-programs/velmora_a_tests.xml': gtestXml({ 'A.One': 'ok' }),
      },
      steps: ['ctest (sanitizers) failed'],
      lines: ['failed: velmora_b_tests', '1 passed, 1 failed'],
    },
    {
      name: 'a program that failed after a clean report (its leak check at exit) fails too',
      files: {
        'ctest-asan.xml': ctestXml({ velmora_a_tests: 'fail' }),
        'ctest-asan-programs/velmora_a_tests.xml': gtestXml({ 'A.One': 'ok', 'A.Two': 'ok' }),
      },
      steps: ['ctest (sanitizers) failed'],
      lines: ['failed: velmora_a_tests', '2 passed, 1 failed'],
    },
    {
      name: 'the reports of both trees and vitest add up; a step that failed without a report counts once',
      files: {
        'vitest.json': JSON.stringify({ numPassedTests: 10, numFailedTests: 0, numPendingTests: 1 }),
        'ctest.xml': ctestXml({ 'A.One': 'run', 'A.Two': 'run' }),
        'ctest-asan.xml': ctestXml({ velmora_a_tests: 'run' }),
        'ctest-asan-programs/velmora_a_tests.xml': gtestXml({ 'A.One': 'ok', 'A.Two': 'ok' }),
      },
      steps: ['vitest ok', 'ctest ok', 'ctest (sanitizers) ok', 'lint failed'],
      lines: ['14 passed, 1 failed, 1 skipped'],
    },
  ])('$name', (fixture) => {
    const { lines, status } = summarize(fixture);
    expect(lines).toEqual(fixture.lines);
    expect(status).toBe(fixture.lines.at(-1)?.includes(' 0 failed') ? 0 : 1);
  });
});
