// Adds up the runners' reports into the one closing line "N passed, N failed".
// A step that failed without failures in a report of its own (a build, the type
// check, lint, a crashed runner) counts as one failure, so the line never reads clean.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
const totals = { passed: 0, failed: 0, skipped: 0 };
const failuresByReport = {};

function vitestReport(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  return {
    passed: r.numPassedTests ?? 0,
    failed: (r.numFailedTests ?? 0) + (r.numRuntimeErrorTestSuites ?? 0),
    skipped: (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0),
  };
}

function junitReport(file) {
  const xml = readFileSync(file, 'utf8');
  const attr = (key) => Number((xml.match(new RegExp(`<testsuite[^>]*\\b${key}="(\\d+)"`)) ?? [])[1] ?? 0);
  const failed = attr('failures') + attr('errors');
  const skipped = attr('skipped') + attr('disabled');
  return { passed: attr('tests') - failed - skipped, failed, skipped };
}

const reports = {
  vitest: ['vitest.json', vitestReport],
  'end-to-end': ['e2e.json', vitestReport],
  ctest: ['ctest.xml', junitReport],
  'ctest (sanitizers)': ['ctest-asan.xml', junitReport],
};
for (const [step, [name, read]] of Object.entries(reports)) {
  const file = join(dir, name);
  if (!existsSync(file)) continue;
  const r = read(file);
  totals.passed += r.passed;
  totals.failed += r.failed;
  totals.skipped += r.skipped;
  failuresByReport[step] = r.failed;
}

const stepsFile = join(dir, 'steps.txt');
const steps = existsSync(stepsFile) ? readFileSync(stepsFile, 'utf8').trim().split('\n') : [];
for (const line of steps) {
  const [, step, outcome] = line.match(/^(.*) (ok|failed)$/) ?? [];
  if (outcome === 'failed' && !(failuresByReport[step] > 0)) totals.failed += 1;
}

const skippedText = totals.skipped ? `, ${totals.skipped} skipped` : '';
console.log(`${totals.passed} passed, ${totals.failed} failed${skippedText}`);
process.exit(totals.failed > 0 ? 1 : 0);
