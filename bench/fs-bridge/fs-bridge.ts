// 1 MB written through "plugin:fs|write_text_file" over the bridge, against
// the same whole-file write made natively in the same shell process and run.
// Prints the ratio of the medians; the aim is at most 3.
// Run: bash bench/fs-bridge/run.sh
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createProfile, launchDesktop } from '../../e2e/harness/desktop';

const buildDir = process.env.VELMORA_SHELL_BUILD_DIR ?? join(process.cwd(), 'build/bench-fs-bridge/shell');
const testbed = join(buildDir, 'velmora-families-testbed');
if (!existsSync(testbed)) throw new Error(`${testbed} is missing: run bench/fs-bridge/run.sh`);

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const profile = createProfile();
const run = launchDesktop(testbed, { profile, env: { VELMORA_FAMILIES_CASE: 'bench' } });
try {
  const line = await run.waitForLine((l) => l.startsWith('PROBE ') && l.includes('"name":"bench"'), 120_000);
  const { value } = JSON.parse(line.slice('PROBE '.length)) as {
    value: { size: number; bridge: number[]; native: number[]; transfer: number[] };
  };
  const bridge = median(value.bridge);
  const native = median(value.native);
  const ratio = bridge / native;
  console.log(`write_text_file, ${value.size / 1048576} MB, ${value.bridge.length} writes each (medians)`);
  console.log(`  over the bridge / native write: ${ratio.toFixed(2)}x (aim: at most 3x)`);
  // Where the cost lies: carrying the bytes to a command that does nothing.
  console.log(`  bridge transfer alone / native write: ${(median(value.transfer) / native).toFixed(2)}x`);
} finally {
  run.signal('SIGTERM');
  await run.exited;
  profile.remove();
}
