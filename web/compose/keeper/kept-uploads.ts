// Files that were still uploading when the page went away. A small file is kept with its bytes
// and uploads again when its window or reply comes back; a larger one is kept by name only, so
// the screen can say it must be picked again instead of dropping it without a word.
import type { KeptUpload } from './kept-types';

/** Files up to this size are kept whole while they upload (local storage is small and shared). */
export const KEPT_UPLOAD_LIMIT = 256 * 1024;

/** The file's bytes for the keeper (base64), or undefined when it is too large or cannot be read. */
export function keptBytes(file: File): Promise<string | undefined> {
  if (file.size > KEPT_UPLOAD_LIMIT) return Promise.resolve(undefined);
  return new Promise((done) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      const comma = url.indexOf(',');
      done(url.startsWith('data:') && comma !== -1 ? url.slice(comma + 1) : undefined);
    };
    reader.onerror = () => done(undefined);
    reader.readAsDataURL(file);
  });
}

/** The kept file, ready to upload again; null when only its name was kept (or the bytes are damaged). */
export function keptFile(upload: KeptUpload): File | null {
  if (typeof upload.data !== 'string') return null;
  try {
    const text = atob(upload.data);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
    return new File([bytes], upload.name, { type: upload.type });
  } catch {
    return null;
  }
}

/** A kept list as read back from storage: entries without a name are dropped. */
export function keptUploads(value: unknown): KeptUpload[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry): entry is KeptUpload => typeof entry === 'object' && entry !== null && typeof (entry as KeptUpload).name === 'string')
    .map((entry) => ({
      name: entry.name,
      size: typeof entry.size === 'number' ? entry.size : 0,
      type: typeof entry.type === 'string' && entry.type ? entry.type : 'application/octet-stream',
      ...(typeof entry.data === 'string' ? { data: entry.data } : {}),
    }));
}

/** The same list without the bytes, for a storage that cannot take them. */
export function namesOnly(uploads: readonly KeptUpload[]): KeptUpload[] {
  return uploads.map(({ name, size, type }) => ({ name, size, type }));
}
