// Spreading end-to-end files over shards, and merging the shards' reports.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { fileDurations, mergeReports, spreadFiles } from './e2e-shards.mjs';

describe('spreading files over shards', () => {
  it.each([
    {
      name: 'longest first, each to the least loaded shard',
      files: ['a', 'b', 'c', 'd', 'e'],
      durations: { a: 100, b: 60, c: 50, d: 40, e: 10 },
      count: 2,
      shards: [
        { files: ['a', 'd'], seconds: 140 },
        { files: ['b', 'c', 'e'], seconds: 120 },
      ],
    },
    {
      name: 'files no table knows count as a median suite',
      files: ['new', 'old'],
      durations: { old: 5 },
      count: 2,
      shards: [
        { files: ['new'], seconds: 20 },
        { files: ['old'], seconds: 5 },
      ],
    },
    {
      name: 'no empty shards when there are fewer files than shards',
      files: ['only'],
      durations: {},
      count: 3,
      shards: [{ files: ['only'], seconds: 20 }],
    },
  ])('$name', ({ files, durations, count, shards }) => {
    const spread = spreadFiles(files, durations, count);
    expect(spread).toEqual(shards);
    expect(spread.flatMap((shard) => shard.files).sort()).toEqual([...files].sort());
  });
});

describe('merging shard reports', () => {
  let dir = '';
  afterEach(() => rmSync(dir, { recursive: true, force: true }));

  it('adds the counts, keeps every file result, and fails when a shard left no report', () => {
    dir = mkdtempSync(join(tmpdir(), 'velmora-shards-'));
    const shard = (name: string, passed: number, failed: number, start: number) => {
      const file = join(dir, name);
      writeFileSync(
        file,
        JSON.stringify({
          numTotalTests: passed + failed,
          numPassedTests: passed,
          numFailedTests: failed,
          startTime: start,
          success: failed === 0,
          testResults: [{ name: `/repo/e2e/${name}.e2e.test.ts`, startTime: start, endTime: start + 12_400 }],
        }),
      );
      return file;
    };
    const both = mergeReports([shard('one', 3, 0, 2000), shard('two', 4, 1, 1000)]);
    expect(both).toMatchObject({ numTotalTests: 8, numPassedTests: 7, numFailedTests: 1, startTime: 1000, success: false });
    expect(both.testResults).toHaveLength(2);
    expect(fileDurations(both, '/repo')).toEqual({ 'e2e/one.e2e.test.ts': 12, 'e2e/two.e2e.test.ts': 12 });

    const missing = mergeReports([shard('three', 2, 0, 3000), join(dir, 'never-written.json')]);
    expect(missing).toMatchObject({ numPassedTests: 2, numRuntimeErrorTestSuites: 1, success: false });
  });
});
