// Runs the end-to-end suites in shards at once, each shard one vitest run over its own
// list of files, and merges the shards' reports into one.
//
// Every suite expects the development mail service on the port the client was built
// against, so each shard runs in a private network namespace with its own loopback
// (`unshare -n`, as root in CI); each also gets its own temporary folder (browser
// profiles, shell profiles) and its own range of X display numbers.
// Files are spread over the shards longest first by the durations of an earlier run
// (build/e2e-durations.json) or, on a fresh clone, of the checked-in table.
// Where no namespace can be made, or with one shard, the files run one after another
// in a single run (in a namespace of its own where one can be made).
//
// Usage: node scripts/e2e-run.mjs <report.json> [file or folder ...]
//   VELMORA_E2E_SHARDS  number of shards (default: one a core, at least 2, at most 4)
//   VELMORA_E2E_FIRST_DISPLAY  first X display number of the first shard (default 200)
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { mergeReports, shardDurations, spreadFiles } from './e2e-shards.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const TABLE = join(ROOT, 'e2e/durations.json');
const LAST_RUN = join(ROOT, 'build/e2e-durations.json');
// Each shard's displays start here, a hundred apart; another run on the same machine at the
// same time is given its own start ($VELMORA_E2E_FIRST_DISPLAY) so the two never race for one.
const FIRST_DISPLAY = Number(process.env.VELMORA_E2E_FIRST_DISPLAY) || 200;

const [reportArg, ...selection] = process.argv.slice(2);
if (!reportArg) {
  console.error('usage: node scripts/e2e-run.mjs <report.json> [file or folder ...]');
  process.exit(2);
}
const report = resolve(reportArg);

function testFiles(paths) {
  const found = [];
  const walk = (path) => {
    if (statSync(path).isDirectory()) {
      for (const entry of readdirSync(path).sort()) if (entry !== 'node_modules' && !entry.startsWith('.')) walk(join(path, entry));
    } else if (path.endsWith('.e2e.test.ts')) {
      found.push(relative(ROOT, path));
    }
  };
  for (const path of paths.length ? paths : ['e2e']) walk(resolve(ROOT, path));
  return found;
}

function readDurations(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

/** Adds the files' durations the shards recorded to those of earlier runs (build/e2e-durations.json), for the next spread. */
function recordDurations(durationFiles) {
  const recorded = shardDurations(durationFiles);
  if (Object.keys(recorded).length === 0) return;
  const known = { ...readDurations(TABLE), ...readDurations(LAST_RUN) };
  mkdirSync(dirname(LAST_RUN), { recursive: true });
  writeFileSync(LAST_RUN, `${JSON.stringify({ ...known, ...recorded }, null, 2)}\n`);
}

// Besides the report, each run writes how long each file held it, hooks included (VELMORA_E2E_DURATIONS_FILE).
function vitestArgs(outputFile, files) {
  return [
    'vitest', 'run', '--config', 'e2e/vitest.config.ts',
    '--reporter=default', '--reporter=json', '--reporter=./scripts/e2e-durations-reporter.mjs', `--outputFile.json=${outputFile}`,
    ...files,
  ];
}

function privateNetworkAvailable() {
  return spawnSync('unshare', ['-n', 'true'], { stdio: 'ignore' }).status === 0;
}

/** Runs one shard; its output lines carry the shard's number. */
function runShard(index, files, outputFile, durationsFile, scratch, sharedEnv) {
  const tmp = mkdtempSync(join(scratch, `shard-${index}-`));
  const env = {
    ...process.env,
    ...sharedEnv,
    TMPDIR: tmp,
    VELMORA_E2E_DURATIONS_FILE: durationsFile,
    VELMORA_XVFB_FIRST_DISPLAY: String(FIRST_DISPLAY + index * 100),
  };
  const command = ['-n', 'sh', '-c', 'ip link set lo up && exec npx "$@"', 'sh', ...vitestArgs(outputFile, files)];
  const child = spawn('unshare', command, { cwd: ROOT, env, stdio: ['ignore', 'pipe', 'pipe'] });
  const prefix = `[e2e ${index}] `;
  for (const stream of [child.stdout, child.stderr]) {
    let pending = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      pending += chunk;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) process.stdout.write(prefix + line + '\n');
    });
    stream.on('end', () => pending && process.stdout.write(prefix + pending + '\n'));
  }
  return new Promise((done) => child.on('close', (code) => done(code ?? 1)));
}

/**
 * The workspace page bundled once for every shard, before any starts: each shard bundled it
 * itself inside its first suite's set-up, all at once, which on a busy machine ran that set-up
 * out of time. Where the bundle fails here, each shard bundles its own as before.
 */
function sharedWorkspacePage(scratch) {
  const folder = join(scratch, 'workspace-page');
  const built = spawnSync('npx', ['tsx', 'e2e/workspace/build-shared-page.ts', folder], { cwd: ROOT, stdio: 'inherit' });
  if (built.status === 0) return { VELMORA_E2E_WORKSPACE_PAGE: folder };
  console.log('e2e: the shared workspace page did not build; each shard bundles its own');
  return {};
}

async function main() {
  const files = testFiles(selection);
  // More shards than cores slows each suite enough that the long screenshot passes near their time-outs.
  const wanted = Number(process.env.VELMORA_E2E_SHARDS ?? Math.min(Math.max(availableParallelism(), 2), 4));
  mkdirSync(dirname(report), { recursive: true });
  const privateNetwork = privateNetworkAvailable();
  if (wanted <= 1 || files.length <= 1 || !privateNetwork) {
    if (wanted > 1 && files.length > 1) console.log('e2e: no private network namespace here; running the files one after another');
    // One shard still gets a loopback of its own where it can, so that it never meets another run on the service's port.
    const durationsFile = `${report}.durations.json`;
    const options = { cwd: ROOT, stdio: 'inherit', env: { ...process.env, VELMORA_E2E_DURATIONS_FILE: durationsFile } };
    const serial = privateNetwork
      ? spawnSync('unshare', ['-n', 'sh', '-c', 'ip link set lo up && exec npx "$@"', 'sh', ...vitestArgs(report, files)], options)
      : spawnSync('npx', vitestArgs(report, files), options);
    recordDurations([durationsFile]);
    rmSync(durationsFile, { force: true });
    return serial.status ?? 1;
  }

  const durations = { ...readDurations(TABLE), ...readDurations(LAST_RUN) };
  const shards = spreadFiles(files, durations, wanted);
  const scratch = mkdtempSync(join(tmpdir(), 'velmora-e2e-'));
  console.log(`e2e: ${files.length} files in ${shards.length} shards (about ${shards.map((s) => s.seconds).join(' / ')} s)`);
  const outputs = shards.map((_, index) => join(scratch, `report-${index}.json`));
  const durationFiles = shards.map((_, index) => join(scratch, `durations-${index}.json`));
  const sharedEnv = sharedWorkspacePage(scratch);
  const codes = await Promise.all(shards.map((shard, index) => runShard(index, shard.files, outputs[index], durationFiles[index], scratch, sharedEnv)));
  const merged = mergeReports(outputs);
  writeFileSync(report, JSON.stringify(merged));
  recordDurations(durationFiles);
  rmSync(scratch, { recursive: true, force: true });
  const outsideTests = merged.numRuntimeErrorTestSuites ? ` (${merged.numRuntimeErrorTestSuites} of them files that failed outside their tests)` : '';
  console.log(`e2e: ${merged.numPassedTests} passed, ${merged.numFailedTests + merged.numRuntimeErrorTestSuites} failed${outsideTests} across ${shards.length} shards`);
  return codes.every((code) => code === 0) && merged.success ? 0 : 1;
}

process.exit(await main());
