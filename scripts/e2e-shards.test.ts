// Spreading end-to-end files over shards, merging the shards' reports, and the files' durations they record.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { moduleDurations } from './e2e-durations-reporter.mjs';
import { mergeReports, shardDurations, spreadFiles } from './e2e-shards.mjs';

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
        { files: ['new'], seconds: 60 },
        { files: ['old'], seconds: 5 },
      ],
    },
    {
      name: 'no empty shards when there are fewer files than shards',
      files: ['only'],
      durations: {},
      count: 3,
      shards: [{ files: ['only'], seconds: 60 }],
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

    const missing = mergeReports([shard('three', 2, 0, 3000), join(dir, 'never-written.json')]);
    expect(missing).toMatchObject({ numPassedTests: 2, numRuntimeErrorTestSuites: 1, success: false });
  });

  it('counts a file whose set-up failed, though none of its tests did, as an error', () => {
    dir = mkdtempSync(join(tmpdir(), 'velmora-shards-'));
    const file = join(dir, 'hook');
    const skipped = { status: 'skipped', title: 'never ran' };
    writeFileSync(
      file,
      JSON.stringify({
        numTotalTests: 3,
        numPassedTests: 1,
        numFailedTests: 0,
        numPendingTests: 2,
        success: false,
        testResults: [
          { name: '/repo/e2e/first.e2e.test.ts', status: 'failed', message: 'Hook timed out in 120000ms', assertionResults: [skipped, skipped] },
          { name: '/repo/e2e/second.e2e.test.ts', status: 'passed', assertionResults: [{ status: 'passed', title: 'ran' }] },
          { name: '/repo/e2e/third.e2e.test.ts', status: 'failed', assertionResults: [{ status: 'failed', title: 'counted already' }] },
        ],
      }),
    );
    expect(mergeReports([file])).toMatchObject({ numFailedTests: 0, numRuntimeErrorTestSuites: 1, success: false });
  });
});

describe('file durations', () => {
  let dir = '';
  afterEach(() => rmSync(dir, { recursive: true, force: true }));

  it('count the whole time a file held its shard: its import, set-up and hooks as well as its tests', () => {
    // A suite that starts a desktop window in beforeAll: 40 s of hooks around 8 s of tests.
    const module = (id: string, ms: Partial<Record<'environmentSetupDuration' | 'prepareDuration' | 'setupDuration' | 'collectDuration' | 'duration', number>>) => ({
      moduleId: `/repo/${id}`,
      diagnostic: () => ({ environmentSetupDuration: 0, prepareDuration: 0, setupDuration: 0, collectDuration: 0, duration: 0, ...ms }),
    });
    expect(
      moduleDurations([module('e2e/desktop.e2e.test.ts', { prepareDuration: 300, setupDuration: 900, collectDuration: 1_800, duration: 48_000 }), module('e2e/quick.e2e.test.ts', { duration: 400 })], '/repo'),
    ).toEqual({ 'e2e/desktop.e2e.test.ts': 51, 'e2e/quick.e2e.test.ts': 0 });
  });

  it('of all shards make one table, and a shard that wrote none adds nothing', () => {
    dir = mkdtempSync(join(tmpdir(), 'velmora-shards-'));
    writeFileSync(join(dir, 'a.json'), JSON.stringify({ 'e2e/one.e2e.test.ts': 30 }));
    writeFileSync(join(dir, 'b.json'), JSON.stringify({ 'e2e/two.e2e.test.ts': 12 }));
    expect(shardDurations([join(dir, 'a.json'), join(dir, 'crashed.json'), join(dir, 'b.json')])).toEqual({ 'e2e/one.e2e.test.ts': 30, 'e2e/two.e2e.test.ts': 12 });
  });
});
