// The pure parts of the parallel end-to-end run (scripts/e2e-run.mjs): spreading files
// over shards, and merging the shards' vitest JSON reports.
import { existsSync, readFileSync } from 'node:fs';

// A file no table knows yet: about the median suite.
const UNKNOWN_SECONDS = 60;

/** Longest first, each file to the shard with the least work so far. */
export function spreadFiles(files, durations, count) {
  const shards = Array.from({ length: count }, () => ({ files: [], seconds: 0 }));
  const weight = (file) => durations[file] ?? UNKNOWN_SECONDS;
  for (const file of [...files].sort((a, b) => weight(b) - weight(a) || a.localeCompare(b))) {
    const lightest = shards.reduce((best, shard) => (shard.seconds < best.seconds ? shard : best));
    lightest.files.push(file);
    lightest.seconds += weight(file);
  }
  return shards.filter((shard) => shard.files.length > 0);
}

/** One report of all shards, in the shape vitest's JSON reporter writes. */
export function mergeReports(files) {
  const merged = {
    numTotalTestSuites: 0,
    numPassedTestSuites: 0,
    numFailedTestSuites: 0,
    numPendingTestSuites: 0,
    numTotalTests: 0,
    numPassedTests: 0,
    numFailedTests: 0,
    numPendingTests: 0,
    numTodoTests: 0,
    numRuntimeErrorTestSuites: 0,
    startTime: Infinity,
    success: true,
    testResults: [],
  };
  for (const file of files) {
    if (!existsSync(file)) {
      // A shard that crashed before writing its report fails the run.
      merged.success = false;
      merged.numRuntimeErrorTestSuites += 1;
      continue;
    }
    const part = JSON.parse(readFileSync(file, 'utf8'));
    for (const key of Object.keys(merged)) if (typeof merged[key] === 'number' && key !== 'startTime') merged[key] += part[key] ?? 0;
    merged.startTime = Math.min(merged.startTime, part.startTime ?? Infinity);
    merged.success &&= part.success !== false;
    merged.testResults.push(...(part.testResults ?? []));
  }
  // A file that failed outside its tests (a set-up hook ran out of time, an import threw) has no
  // failed test of its own: it counts as one error, so the totals never read clean.
  for (const file of merged.testResults) {
    if (file.status === 'failed' && !(file.assertionResults ?? []).some((test) => test.status === 'failed')) merged.numRuntimeErrorTestSuites += 1;
  }
  if (merged.startTime === Infinity) merged.startTime = Date.now();
  return merged;
}

/** The files' durations that the shards recorded (scripts/e2e-durations-reporter.mjs), in one table; a shard that wrote none adds nothing. */
export function shardDurations(files) {
  const durations = {};
  for (const file of files) {
    if (existsSync(file)) Object.assign(durations, JSON.parse(readFileSync(file, 'utf8')));
  }
  return durations;
}

