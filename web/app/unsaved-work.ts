// Screens that hold typed work not yet stored on the service say so here. The root's wake-up
// rebuild of the routed page (after a request that failed at the network level) would destroy
// such work, so while any is held the root reloads the data in place instead.
import { getCurrentScope, onScopeDispose } from 'vue';

const holders = new Set<() => boolean>();

/** Registers a check that is true while the caller holds unsaved work; released with its scope. */
export function holdUnsavedWork(holds: () => boolean): () => void {
  holders.add(holds);
  const release = () => void holders.delete(holds);
  if (getCurrentScope()) onScopeDispose(release);
  return release;
}

export function hasUnsavedWork(): boolean {
  for (const holds of holders) if (holds()) return true;
  return false;
}
