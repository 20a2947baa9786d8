// Set-up file of the end-to-end run: a test that hits its limit prints the steps it was still
// waiting on (see waiting-steps.ts).
import { beforeEach, onTestFailed } from 'vitest';
import { clearSteps, openSteps } from './waiting-steps';

beforeEach(() => {
  clearSteps();
  onTestFailed(({ task }) => {
    const timedOut = task.result?.errors?.some((error) => /timed? ?out/i.test(error.message ?? '')) ?? false;
    if (!timedOut) return;
    const steps = openSteps();
    console.error(`[e2e] "${task.name}" hit its limit ${steps.length ? `while waiting on:\n  ${steps.join('\n  ')}` : 'with no browser call or harness wait open'}`);
  });
});
