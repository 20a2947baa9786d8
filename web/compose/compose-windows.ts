// The open compose windows: one list for the page, kept in local storage so that a reload opens
// every window again with its last reported edit state.
import { reactive, watch } from 'vue';
import { COMPOSE_NEXT_ID_KEY, COMPOSE_WINDOWS_KEY, registerComposeWindowsKeeper, type AccountChange } from '@/data/accounts';
import { sameAddress } from '@/data/accounts/addresses';
import { isPlainObject, readJson, readKey, writeKey } from '@/data/storage';
import { useToast } from '@/ui/toast';
import type { ComposeContext, ComposeWindow } from './keeper/kept-types';
import { announce } from './keeper/account-notices';
import { writeStoredWindows, type StoredCopyLoss } from './stored-windows';
import { composeText } from './texts';

export type { ComposeAttachmentRef, ComposeContext, ComposeRecipient, ComposeWindow } from './keeper/kept-types';

function isStoredWindow(entry: unknown): entry is ComposeWindow {
  return (
    isPlainObject(entry) &&
    typeof entry.id === 'number' &&
    Number.isFinite(entry.id) &&
    isPlainObject(entry.context) &&
    typeof entry.context.mailboxId === 'string'
  );
}

/** The stored windows; anything malformed is dropped without a word. */
export function loadStoredWindows(): ComposeWindow[] {
  const stored = readJson(COMPOSE_WINDOWS_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter(isStoredWindow).map((entry) => ({
    id: entry.id,
    context: { ...entry.context },
    minimized: entry.minimized === true,
    maximized: entry.maximized === true,
    ...(typeof entry.heldFor === 'string' && entry.heldFor ? { heldFor: entry.heldFor } : {}),
  }));
}

/** The stored next id, never at or below an id already in use. */
export function loadNextId(windows: readonly ComposeWindow[]): number {
  const stored = Number(readKey(COMPOSE_NEXT_ID_KEY));
  const base = Number.isFinite(stored) && stored > 0 ? Math.floor(stored) : 1;
  const afterLoaded = windows.reduce((max, win) => Math.max(max, win.id + 1), 1);
  return Math.max(base, afterLoaded, 1);
}

const state = reactive({ windows: loadStoredWindows(), nextId: 0 });
state.nextId = loadNextId(state.windows);

// What each window was last warned about, so a warning is not repeated on every keystroke.
const warned = new Map<number, StoredCopyLoss>();

function warnAboutLosses(losses: Map<number, StoredCopyLoss>): void {
  for (const win of state.windows) {
    const loss = losses.get(win.id);
    if (!loss) {
      warned.delete(win.id);
      continue;
    }
    if (warned.get(win.id) === loss) continue;
    warned.set(win.id, loss);
    const subject = win.context.initialSubject || composeText('compose.newMessage');
    const body = loss === 'images' ? 'compose.storedCopy.imagesBody' : 'compose.storedCopy.windowBody';
    useToast().warning(composeText('compose.storedCopy.title'), composeText(body, { subject }));
  }
}

function persist(): void {
  cancelPersist();
  const { losses } = writeStoredWindows(COMPOSE_WINDOWS_KEY, state.windows);
  writeKey(COMPOSE_NEXT_ID_KEY, String(state.nextId));
  warnAboutLosses(losses);
}

// One write per batch of changes: typing in several fields, or several windows reporting at
// once, costs one write of the list.
let persistQueued = false;
function schedulePersist(): void {
  if (persistQueued) return;
  persistQueued = true;
  queueMicrotask(() => {
    if (persistQueued) persist();
  });
}

function cancelPersist(): void {
  persistQueued = false;
}

watch(() => state.windows, schedulePersist, { deep: true, flush: 'sync' });

// Windows hold their latest edits for a moment before reporting them; when the page goes away
// they report at once, and the list is written before the page is gone.
const pendingEdits = new Set<() => void>();

/** A window's way to report edits it still holds; returns the undo. */
export function registerPendingEdits(flush: () => void): () => void {
  pendingEdits.add(flush);
  return () => pendingEdits.delete(flush);
}

function flushNow(): void {
  for (const flush of pendingEdits) flush();
  if (persistQueued) persist();
}

if (typeof window !== 'undefined') {
  window.addEventListener('pagehide', flushNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushNow();
  });
}

function find(id: number): ComposeWindow | undefined {
  return state.windows.find((win) => win.id === id);
}

function open(context: ComposeContext): number {
  const id = state.nextId;
  state.nextId += 1;
  state.windows.push({ id, context: structuredCloneSafe(context), minimized: false, maximized: false });
  return id;
}

// The context may hold reactive proxies from the caller; the stored copy must not.
function structuredCloneSafe(context: ComposeContext): ComposeContext {
  return JSON.parse(JSON.stringify(context)) as ComposeContext;
}

function close(id: number): void {
  const index = state.windows.findIndex((win) => win.id === id);
  if (index !== -1) state.windows.splice(index, 1);
  warned.delete(id);
}

function closeAll(): void {
  state.windows.splice(0, state.windows.length);
  warned.clear();
}

function minimize(id: number): void {
  const win = find(id);
  if (!win) return;
  win.minimized = true;
  win.maximized = false;
}

function restore(id: number): void {
  const win = find(id);
  if (win) win.minimized = false;
}

function toggleMaximize(id: number): void {
  const win = find(id);
  if (!win) return;
  win.maximized = !win.maximized;
  if (win.maximized) win.minimized = false;
}

/**
 * The account in use changed: its windows are set aside, kept on the device, and the windows
 * set aside for the account now in use open again. The user hears about both.
 */
function followAccountChange({ leaving, arriving, signedOut }: AccountChange): void {
  let setAside = 0;
  let back = 0;
  for (const win of state.windows) {
    if (!win.heldFor && leaving) {
      win.heldFor = leaving;
      setAside += 1;
    } else if (win.heldFor && arriving && sameAddress(win.heldFor, arriving)) {
      delete win.heldFor;
      back += 1;
    }
  }
  if (setAside > 0 && leaving) {
    const body = signedOut.some((email) => sameAddress(email, leaving)) ? 'compose.keeper.keptUntilSignIn' : 'compose.keeper.keptUntilSwitch';
    announce(composeText('compose.keeper.keptTitle'), composeText(body, { email: leaving, count: setAside }));
  }
  // Windows of an account signed out while another was in use were already aside: still kept.
  for (const email of signedOut) {
    if (sameAddress(email, leaving)) continue;
    const held = state.windows.filter((win) => win.heldFor && sameAddress(win.heldFor, email)).length;
    if (held > 0) announce(composeText('compose.keeper.keptTitle'), composeText('compose.keeper.keptUntilSignIn', { email, count: held }));
  }
  if (back > 0 && arriving) announce(composeText('compose.keeper.backTitle'), composeText('compose.keeper.backBody', { email: arriving, count: back }));
}

registerComposeWindowsKeeper(followAccountChange);

const store = { windows: state.windows, open, close, closeAll, minimize, restore, toggleMaximize, find };

export type ComposeWindowsStore = typeof store;

export function useComposeWindows(): ComposeWindowsStore {
  return store;
}
