// The sweeping piece of a transfer's bar: 30 % of the track wide, it crosses from just before
// the track to just past it every 1.4 s, one step on each beat of the progress pace.
import { PROGRESS_PACE_MS } from './progress-pace';

export const SWEEP_STEP_MS = PROGRESS_PACE_MS;
export const SWEEP_STEPS = 1400 / SWEEP_STEP_MS;
const PIECE_WIDTH = 0.3;

/** The piece's offset at a step, in percent of its own width (as translateX takes it). */
export function sweepOffset(step: number): number {
  const travel = 100 + 100 / PIECE_WIDTH;
  return -100 + (travel * step) / SWEEP_STEPS;
}
