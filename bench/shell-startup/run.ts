// Process start to first paint of the host page: the shell against a bare
// WebKitGTK window serving the same packed store, measured in the same run,
// alternating, each start with fresh data folders. Prints the ratio.
// Run through run.sh (it builds both programs and provides the display).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [buildDir, roundsText = '12'] = process.argv.slice(2);
const rounds = Number(roundsText);
const programs = {
  bare: join(buildDir, 'bench/shell-startup/velmora_bench_bare_window'),
  shell: join(buildDir, 'bench/shell-startup/velmora_bench_shell_window'),
};
const TARGET = 1.15;

function startToFirstPaint(executable: string): Promise<{ ms: number; how: string }> {
  const home = mkdtempSync(join(tmpdir(), 'velmora-bench-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
  };
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(executable, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let output = '';
    let result: { ms: number; how: string } | null = null;
    const timer = setTimeout(() => child.kill('SIGKILL'), 30_000);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk: string) => {
      output += chunk;
      const match = /FIRST_PAINT (\S+)/.exec(output);
      if (match && !result) result = { ms: Number(process.hrtime.bigint() - started) / 1e6, how: match[1] };
    });
    child.on('close', () => {
      clearTimeout(timer);
      rmSync(home, { recursive: true, force: true });
      if (result) resolve(result);
      else reject(new Error(`${executable} ended without painting`));
    });
  });
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  // One warm-up each: the first start pays for loading the engine from disk. A smoke run
  // (SMOKE=1) only shows that both programs start and paint.
  if (process.env.SMOKE !== '1') {
    await startToFirstPaint(programs.bare);
    await startToFirstPaint(programs.shell);
  }
  const times: Record<'bare' | 'shell', number[]> = { bare: [], shell: [] };
  let how = '';
  for (let round = 0; round < rounds; round += 1) {
    const order: Array<'bare' | 'shell'> = round % 2 ? ['shell', 'bare'] : ['bare', 'shell'];
    for (const name of order) {
      const run = await startToFirstPaint(programs[name]);
      times[name].push(run.ms);
      how = run.how;
    }
  }
  const ratio = median(times.shell) / median(times.bare);
  console.log(`shell start to first paint (${rounds} rounds, detected by ${how}), baseline: bare WebKitGTK window`);
  console.log(`  shell / bare (median): ${ratio.toFixed(3)}  target <= ${TARGET}: ${ratio <= TARGET ? 'met' : 'NOT met'}`);
  const spread = (values: number[]) => Math.max(...values) / Math.min(...values);
  console.log(`  run-to-run spread (max / min): bare ${spread(times.bare).toFixed(2)}, shell ${spread(times.shell).toFixed(2)}`);
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
