// Compose windows belong to the account they were opened for, so every change of account closes
// them and drops their stored records. The composer registers how to close its open windows.
import { removeKey } from '../storage';
import { COMPOSE_NEXT_ID_KEY, COMPOSE_WINDOWS_KEY } from './keys';

type Closer = () => void;

let closeAllWindows: Closer | null = null;

/** Lets the compose-window store close its windows on an account change; returns the undo. */
export function registerComposeWindowsCloser(closer: Closer): () => void {
  closeAllWindows = closer;
  return () => {
    if (closeAllWindows === closer) closeAllWindows = null;
  };
}

export function closeComposeWindows(): void {
  try {
    closeAllWindows?.();
  } catch (failure) {
    console.error('[webmail-accounts] failed to close compose windows', failure);
  }
  removeKey(COMPOSE_WINDOWS_KEY);
  removeKey(COMPOSE_NEXT_ID_KEY);
}
