// Adds up the runners' reports into the one closing line "N passed, N failed".
// A step that failed without failures in a report of its own (a build, the type
// check, lint, a crashed runner) counts as one failure, so the line never reads clean.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
const totals = { passed: 0, failed: 0, skipped: 0 };
const failuresByReport = {};
const failedNames = [];

function vitestReport(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  return {
    passed: r.numPassedTests ?? 0,
    failed: (r.numFailedTests ?? 0) + (r.numRuntimeErrorTestSuites ?? 0),
    skipped: (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0),
  };
}

const attribute = (tag, key) => (tag.match(new RegExp(`\\b${key}="([^"]*)"`)) ?? [])[1];
const unescapeXml = (text) =>
  text.replace(/&(lt|gt|quot|apos|amp);/g, (_, name) => ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' })[name]);
/** Each `<testcase …>` of a report: its opening tag and what it holds up to its end. */
const testcases = (xml) =>
  [...xml.matchAll(/<testcase\b([^>]*?)(?:\/>|>([\s\S]*?)<\/testcase>)/g)].map(([, tag, body = '']) => ({ tag, body }));

/** A GoogleTest program's own report (GTEST_OUTPUT=xml:…): one entry per case of the program. */
function gtestReport(file) {
  const r = { passed: 0, failed: 0, skipped: 0 };
  for (const { tag, body } of testcases(readFileSync(file, 'utf8'))) {
    const name = `${unescapeXml(attribute(tag, 'classname') ?? '')}.${unescapeXml(attribute(tag, 'name') ?? '')}`;
    if (/<failure\b/.test(body)) {
      r.failed += 1;
      failedNames.push(name);
    } else if (attribute(tag, 'result') === 'skipped' || attribute(tag, 'status') === 'notrun') r.skipped += 1;
    else r.passed += 1;
  }
  return r;
}

/**
 * ctest's report. A ctest test that ran a whole test program and left that program's own report
 * in `programsDir` counts as the cases of that report; any other counts as one test.
 */
function ctestReport(file, programsDir) {
  const r = { passed: 0, failed: 0, skipped: 0 };
  for (const { tag } of testcases(readFileSync(file, 'utf8'))) {
    const name = unescapeXml(attribute(tag, 'name') ?? '');
    const status = attribute(tag, 'status');
    const program = programsDir && name && join(programsDir, `${name}.xml`);
    if (program && existsSync(program)) {
      const cases = gtestReport(program);
      r.passed += cases.passed;
      r.skipped += cases.skipped;
      r.failed += cases.failed;
      // The program failed although no case did: it crashed or ran out of time after its report.
      if (status === 'fail' && cases.failed === 0) {
        r.failed += 1;
        failedNames.push(name);
      }
    } else if (status === 'fail') {
      r.failed += 1;
      failedNames.push(name);
    } else if (status === 'notrun' || status === 'disabled') r.skipped += 1;
    else r.passed += 1;
  }
  return r;
}

const reports = {
  vitest: ['vitest.json', vitestReport],
  'end-to-end': ['e2e.json', vitestReport],
  ctest: ['ctest.xml', (file) => ctestReport(file)],
  'ctest (sanitizers)': ['ctest-asan.xml', (file) => ctestReport(file, join(dir, 'ctest-asan-programs'))],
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

for (const name of failedNames) console.log(`failed: ${name}`);
const skippedText = totals.skipped ? `, ${totals.skipped} skipped` : '';
console.log(`${totals.passed} passed, ${totals.failed} failed${skippedText}`);
process.exit(totals.failed > 0 ? 1 : 0);
