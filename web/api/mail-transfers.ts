// File transfers that bypass the request layer: no head time-out (a large file would be cut),
// no repeat and no sign-out on 401. They carry the same bearer token when one is stored.
import { t } from '@/i18n';
import { ApiError } from './errors';
import { TokenManager } from './token-manager';
import { networkErrorText, uploadStalledText } from './request-texts';
import { watchUploadStall } from './upload-stall';
import type { DownloadResult, MboxImportOptions, MboxImportResult, SaveDownload, ShellPickedFile, TransferProgress } from './mail-types';

const OBJECT_URL_RELEASE_MS = 1_000;

function bearer(): Record<string, string> {
  const token = TokenManager.getToken();
  // untranslated: the HTTP authorization scheme.
  return token ? { Authorization: `Bearer ${token}` } : {};
}

async function fetchOrFail(url: string, init: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch {
    throw new ApiError(networkErrorText());
  }
}

function isOk(response: Response): boolean {
  return response.status >= 200 && response.status <= 299;
}

export async function downloadFile(url: string): Promise<DownloadResult> {
  const response = await fetchOrFail(url, { headers: bearer() });
  if (!isOk(response)) throw new ApiError(`Download failed: ${response.status}`);
  return {
    blob: await response.blob(),
    contentType: response.headers.get('content-type') || 'application/octet-stream',
  };
}

/** The service's own reason in a refusal's JSON envelope; empty when the reply carries none. */
async function refusalReason(response: Response): Promise<string> {
  try {
    const envelope = (await response.json()) as { message?: unknown; error?: { message?: unknown } } | null;
    const reason = envelope?.error?.message ?? envelope?.message;
    return typeof reason === 'string' ? reason : '';
  } catch {
    return '';
  }
}

export async function downloadExport(url: string): Promise<Blob> {
  const response = await fetchOrFail(url, { headers: bearer() });
  if (!isOk(response)) throw new ApiError((await refusalReason(response)) || t('dataView.exportFailedStatus', { status: response.status }));
  return response.blob();
}

const WHITESPACE = new Set([0x20, 0x09, 0x0a, 0x0d, 0x0c, 0x0b]);
const OPEN_BRACE = 0x7b;
const LESS_THAN = 0x3c;

/**
 * A message starts with a header field (or an mbox "From " line), never with "{" or "<": those
 * are a JSON envelope or an HTML page answered in its place, which must not reach the archive.
 */
function looksLikeMessage(bytes: Uint8Array, contentType: string): boolean {
  if (/json|html/i.test(contentType)) return false;
  const first = bytes.find((byte) => !WHITESPACE.has(byte));
  return first !== undefined && first !== OPEN_BRACE && first !== LESS_THAN;
}

/** The message's exact bytes, so 8-bit parts reach the archive unchanged; nothing on any failure. */
export async function fetchRawMessage(url: string): Promise<Uint8Array | undefined> {
  try {
    const response = await fetch(url, { headers: bearer() });
    if (!isOk(response)) return undefined;
    const bytes = new Uint8Array(await response.arrayBuffer());
    return looksLikeMessage(bytes, response.headers.get('content-type') ?? '') ? bytes : undefined;
  } catch {
    return undefined;
  }
}

function fileNameFrom(disposition: string | null, fallback: string): string {
  const match = disposition?.match(/filename="([^"]+)"/i);
  return match ? match[1] : fallback;
}

/** Where a streamed download goes, piece by piece; `abort` takes away what was written. */
export interface DownloadSink {
  write(bytes: Uint8Array): Promise<void>;
  close(): Promise<void>;
  abort(): Promise<void>;
}

export type OpenDownloadSink = (fileName: string, contentType: string) => Promise<DownloadSink>;

/** What a download made outside the page needs: where from, as whom, and a name when the reply has none. */
export interface ShellDownloadRequest {
  url: string;
  token: string | null;
  fileName: string;
  onProgress?: TransferProgress;
  signal?: AbortSignal;
}

/** A download the desktop shell makes itself, straight into a file; the page hears only progress. */
export type ShellDownload = (request: ShellDownloadRequest) => Promise<void>;

export interface MboxDownloadOptions {
  /** Makes the whole transfer outside the page; `open` and `save` are then not used. */
  shell?: ShellDownload;
  /** Receives the file as it arrives; without it the whole file is handed to `save` at the end. */
  open?: OpenDownloadSink;
  save?: SaveDownload;
  /** Cancels the transfer: it then fails with `TransferCancelled`. */
  signal?: AbortSignal;
}

/** A transfer the user cancelled; nothing of it is left behind. */
export class TransferCancelled extends ApiError {
  constructor() {
    super('Export cancelled');
    this.name = 'TransferCancelled';
  }
}

/** Collects the pieces and hands the whole file to `save` (a browser download has no other way). */
function collectingSink(save: SaveDownload): OpenDownloadSink {
  return async (fileName, contentType) => {
    const chunks: Uint8Array[] = [];
    return {
      write: async (bytes) => void chunks.push(bytes),
      close: async () => save(new Blob(chunks as BlobPart[], { type: contentType }), fileName),
      abort: async () => void chunks.splice(0),
    };
  };
}

/** The service's own words for a refused transfer, else `fallback`. */
async function failureText(response: Response, fallback: string): Promise<string> {
  try {
    const reply: unknown = JSON.parse(await response.text());
    const message = (reply as { message?: unknown } | null)?.message;
    return typeof message === 'string' && message.trim() !== '' ? message : fallback;
  } catch {
    return fallback;
  }
}

/**
 * A fast download keeps the page busy; after this long it lets the page's other work in (a
 * frame is drawn between two tasks), then goes on at once: a pause of its own slowed the
 * download by a tenth.
 */
const BUSY_MS = 100;
const rest = () => new Promise<void>((done) => setTimeout(done, 0));

async function pipeWithProgress(response: Response, sink: DownloadSink, onProgress?: TransferProgress, signal?: AbortSignal): Promise<void> {
  const expected = Number.parseInt(response.headers.get('content-length') ?? '', 10) || 0;
  const reader = response.body?.getReader();
  if (!reader) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    await sink.write(bytes);
    onProgress?.(1, bytes.byteLength, bytes.byteLength);
    return;
  }
  const cancel = () => void reader.cancel().catch(() => undefined);
  signal?.addEventListener('abort', cancel);
  let received = 0;
  let busySince = Date.now();
  try {
    for (;;) {
      if (Date.now() - busySince > BUSY_MS) {
        await rest();
        busySince = Date.now();
      }
      const { done, value } = await reader.read();
      if (signal?.aborted) throw new TransferCancelled();
      if (done) break;
      // The sink takes each piece before the next is read, so memory holds one piece at a time.
      await sink.write(value);
      received += value.byteLength;
      onProgress?.(expected > 0 ? Math.min(1, received / expected) : 0, received, expected);
    }
  } finally {
    signal?.removeEventListener('abort', cancel);
  }
  onProgress?.(1, received, expected || received);
}

export function saveBlobAsDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_RELEASE_MS);
}

/** Streams the archive with progress into the sink it opens (a browser download unless given). */
export async function downloadMbox(url: string, folder: string, onProgress?: TransferProgress, options: MboxDownloadOptions = {}): Promise<void> {
  const { signal } = options;
  if (options.shell) return options.shell({ url, token: TokenManager.getToken(), fileName: `${folder}.mbox`, onProgress, signal });
  let response: Response;
  try {
    response = await fetch(url, { headers: bearer(), signal });
  } catch {
    throw signal?.aborted ? new TransferCancelled() : new ApiError(networkErrorText());
  }
  if (!isOk(response)) throw new ApiError(await failureText(response, t('dataView.exportFailedStatus', { status: response.status })), response.status);
  const fileName = fileNameFrom(response.headers.get('content-disposition'), `${folder}.mbox`);
  const open = options.open ?? collectingSink(options.save ?? saveBlobAsDownload);
  const sink = await open(fileName, response.headers.get('content-type') || 'application/mbox');
  try {
    await pipeWithProgress(response, sink, onProgress, signal);
    if (signal?.aborted) throw new TransferCancelled();
  } catch (failure) {
    await sink.abort().catch(() => undefined);
    if (signal?.aborted) throw new TransferCancelled();
    throw failure;
  }
  await sink.close();
}

function parseImportReply(text: string): { success?: boolean; data?: MboxImportResult; message?: string } {
  return text ? JSON.parse(text) : {};
}

/** The service's answer to an import as the section reads it: its result, else its words. */
function importResult(status: number, text: string): MboxImportResult {
  let reply: ReturnType<typeof parseImportReply>;
  try {
    reply = parseImportReply(text);
  } catch (error) {
    throw new ApiError((error as Error)?.message || 'Import failed', status);
  }
  if (status >= 200 && status <= 299 && reply?.success && reply.data) return reply.data;
  throw new ApiError(reply?.message || t('request.importFailedStatus', { status }), status);
}

/**
 * Posts the archive as a form with the file, the folder and dedup. A file picked in the desktop
 * shell goes through `options.shell`; a page's file through XMLHttpRequest, because fetch cannot
 * report upload progress.
 */
export async function uploadMbox(
  url: string,
  file: File | ShellPickedFile,
  folder: string,
  onProgress?: TransferProgress,
  options: MboxImportOptions = {},
): Promise<MboxImportResult> {
  const fields: Array<[string, string]> = [
    ['folder', folder],
    ['dedup', options.dedup === false ? '0' : '1'],
  ];
  if (!(file instanceof Blob)) {
    if (!options.shell) throw new ApiError(t('request.uploadAborted'));
    const reply = await options.shell({ url, token: TokenManager.getToken(), file, fields, onProgress, signal: options.signal });
    return importResult(reply.status, reply.body);
  }
  if (options.signal?.aborted) throw new TransferCancelled();
  const form = new FormData();
  form.append('file', file, file.name);
  for (const [name, value] of fields) form.append(name, value);

  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const stall = watchUploadStall(() => xhr.abort());
    const cancel = () => xhr.abort();
    options.signal?.addEventListener('abort', cancel);
    const settle = () => {
      stall.stop();
      options.signal?.removeEventListener('abort', cancel);
    };
    xhr.open('POST', url);
    for (const [name, value] of Object.entries(bearer())) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      stall.progress();
      if (!onProgress || !event.lengthComputable) return;
      onProgress(event.total > 0 ? Math.min(1, event.loaded / event.total) : 0, event.loaded, event.total);
    };
    xhr.upload.onload = () => {
      stall.stop();
      onProgress?.(1, file.size, file.size);
    };
    xhr.onload = () => {
      settle();
      try {
        resolve(importResult(xhr.status, xhr.responseText));
      } catch (failure) {
        reject(failure);
      }
    };
    xhr.onerror = () => {
      settle();
      reject(new ApiError(t('request.uploadNetworkError')));
    };
    xhr.onabort = () => {
      settle();
      if (options.signal?.aborted) reject(new TransferCancelled());
      else reject(new ApiError(stall.stalled ? uploadStalledText() : t('request.uploadAborted')));
    };
    xhr.send(form);
  });
}

/** The public confidential page's fetch: never carries the reader's own bearer token. */
export async function fetchConfidential<T>(url: string): Promise<T> {
  let response: Response;
  try {
    response = await fetch(url, { headers: { 'Content-Type': 'application/json' } });
  } catch {
    // The page reads the reply from `data`; without one it is an empty record, as for a body it cannot parse.
    const error = new ApiError(networkErrorText());
    error.data = {};
    throw error;
  }
  let reply: { success?: boolean; data?: T; message?: string };
  try {
    const parsed: unknown = JSON.parse(await response.text());
    reply = typeof parsed === 'object' && parsed !== null ? parsed : {};
  } catch {
    reply = {};
  }
  if (!isOk(response) || !reply.success) {
    const error = new ApiError(reply.message || 'Failed to load confidential message', response.status);
    error.data = reply;
    throw error;
  }
  return reply.data as T;
}
