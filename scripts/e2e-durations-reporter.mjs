// A vitest reporter for the end-to-end run: how long each file held its shard, its import and
// hooks (a page server, a browser, a desktop window) as well as its tests, since the shards are
// balanced by that time. Writes { "<file below the root>": seconds } to the path in
// VELMORA_E2E_DURATIONS_FILE; without it, does nothing.
import { writeFileSync } from 'node:fs';
import { relative } from 'node:path';

/** Seconds each test module took from its start to its end, by its path below root. */
export function moduleDurations(testModules, root) {
  const durations = {};
  for (const module of testModules) {
    const d = module.diagnostic();
    const ms = d.environmentSetupDuration + d.prepareDuration + d.setupDuration + d.collectDuration + d.duration;
    durations[relative(root, module.moduleId)] = Math.round(ms / 1000);
  }
  return durations;
}

export default class E2eDurationsReporter {
  onInit(vitest) {
    this.root = vitest.config.root;
  }

  onTestRunEnd(testModules) {
    const out = process.env.VELMORA_E2E_DURATIONS_FILE;
    if (out) writeFileSync(out, `${JSON.stringify(moduleDurations(testModules, this.root))}\n`);
  }
}
