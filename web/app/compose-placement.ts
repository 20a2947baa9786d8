// Where the compose windows sit along the bottom edge: right to left in list order.
export const COMPOSE_OPEN_WIDTH = 620;
export const COMPOSE_MINIMIZED_WIDTH = 300;
export const COMPOSE_GAP = 8;
export const COMPOSE_FIRST_RIGHT_OFFSET = 24;

export function composeRightOffsets(windows: readonly { minimized: boolean }[]): number[] {
  const offsets: number[] = [];
  let right = COMPOSE_FIRST_RIGHT_OFFSET;
  for (const win of windows) {
    offsets.push(right);
    right += (win.minimized ? COMPOSE_MINIMIZED_WIDTH : COMPOSE_OPEN_WIDTH) + COMPOSE_GAP;
  }
  return offsets;
}
