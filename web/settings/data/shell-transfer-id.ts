// The shell keeps its running transfers by the page's id, downloads and uploads alike, so that a
// cancel reaches the right one: the page hands out each id once.
let last = 0;

export function nextShellTransferId(): number {
  last += 1;
  return last;
}
