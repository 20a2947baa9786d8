// The stored copy of the open compose windows: written once per batch of changes, without the
// large images pasted into a body, and as much of it as the storage takes. The user hears about
// each window whose content would not come back after a reload.
import { tryWriteKey } from '@/data/storage';
import type { ComposeWindow } from './keeper/kept-types';
import { namesOnly } from './keeper/kept-uploads';

/** A pasted image above this many characters of data address stays out of the stored copy. */
export const STORED_IMAGE_LIMIT = 64 * 1024;

export type StoredCopyLoss = 'images' | 'window';

export interface StoredCopyReport {
  /** Per window that is not kept whole: what is missing from its stored copy. */
  losses: Map<number, StoredCopyLoss>;
}

function dataImagesOut(body: string, limit: number): string {
  const doc = new DOMParser().parseFromString(body, 'text/html');
  let removed = false;
  for (const image of Array.from(doc.body.querySelectorAll('img'))) {
    const src = image.getAttribute('src') ?? '';
    if (src.startsWith('data:') && src.length > limit) {
      image.remove();
      removed = true;
    }
  }
  return removed ? doc.body.innerHTML : body;
}

/** The window as stored: its body without inline images larger than the limit. */
function storedWindow(win: ComposeWindow, limit: number): { stored: ComposeWindow; trimmed: boolean } {
  // A lean copy keeps the names of files still uploading, not their bytes.
  if (limit === 0 && win.context.pendingUploads?.some((upload) => upload.data)) {
    win = { ...win, context: { ...win.context, pendingUploads: namesOnly(win.context.pendingUploads) } };
  }
  const body = win.context.initialBody ?? '';
  // Only a long body can hold a large image: the common case costs no parsing.
  if (body.length <= limit) return { stored: win, trimmed: false };
  const kept = dataImagesOut(body, limit);
  if (kept === body) return { stored: win, trimmed: false };
  return { stored: { ...win, context: { ...win.context, initialBody: kept } }, trimmed: true };
}

/**
 * Writes the list. When the storage refuses it whole, every inline image stays out; when it
 * still refuses, the windows that fit are stored in order and the others are left out.
 */
export function writeStoredWindows(key: string, windows: readonly ComposeWindow[]): StoredCopyReport {
  const losses = new Map<number, StoredCopyLoss>();
  const first = windows.map((win) => storedWindow(win, STORED_IMAGE_LIMIT));
  for (const [index, entry] of first.entries()) if (entry.trimmed) losses.set(windows[index].id, 'images');
  if (tryWriteKey(key, JSON.stringify(first.map((entry) => entry.stored)))) return { losses };

  const lean = windows.map((win) => storedWindow(win, 0));
  for (const [index, entry] of lean.entries()) if (entry.trimmed) losses.set(windows[index].id, 'images');
  if (tryWriteKey(key, JSON.stringify(lean.map((entry) => entry.stored)))) return { losses };

  const kept: ComposeWindow[] = [];
  for (const [index, entry] of lean.entries()) {
    if (tryWriteKey(key, JSON.stringify([...kept, entry.stored]))) kept.push(entry.stored);
    else losses.set(windows[index].id, 'window');
  }
  // Nothing fitted: the last list written must not stand for the windows open now.
  if (kept.length === 0) tryWriteKey(key, '[]');
  return { losses };
}
