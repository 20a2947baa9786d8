// Set-up file of the end-to-end run: a test that hits its limit prints the steps it was still
// waiting on (see waiting-steps.ts).
import { beforeEach, onTestFailed } from 'vitest';
import { clearSteps, openSteps } from './waiting-steps';

beforeEach(() => {
  clearSteps();
  onTestFailed(({ task }) => {
    // The test's own limit; a wait that ran out on its own names its step in its error already.
    const timedOut = task.result?.errors?.some((error) => /^Test timed out in \d+ms/.test(error.message ?? '')) ?? false;
    if (!timedOut) return;
    const steps = openSteps();
    console.error(`[e2e] "${task.name}" hit its limit ${steps.length ? `while waiting on:\n  ${steps.join('\n  ')}` : 'with no browser call or harness wait open'}`);
  });
});
