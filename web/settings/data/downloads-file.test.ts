import { describe, expect, it } from 'vitest';
import type { DownloadBridge } from '@/mail/reader/view/save-blob';
import { DOWNLOAD_PIECE_BYTES, downloadsFileSink } from './downloads-file';

interface Write {
  path: string;
  options: { append: boolean; createNew: boolean };
  size: number;
  finish(failure?: string): void;
}

/** A shell whose file writes wait until the test finishes them, one by one. */
function heldShell() {
  const writes: Write[] = [];
  const removed: string[] = [];
  const bridge: DownloadBridge = {
    async invoke(key, args, options) {
      if (key === 'plugin:path|resolve_directory') return '/home/dana/Downloads/';
      if (key === 'plugin:fs|remove') return void removed.push((args as { path: string }).path);
      const headers = options?.headers ?? {};
      return new Promise((resolve, reject) => {
        writes.push({
          path: decodeURIComponent(headers.path),
          options: JSON.parse(headers.options),
          size: (args as Uint8Array).byteLength,
          finish: (failure) => (failure ? reject(failure) : resolve(null)),
        });
      });
    },
  };
  return { writes, removed, open: downloadsFileSink(() => bridge) };
}

const piece = () => new Uint8Array(DOWNLOAD_PIECE_BYTES);
const settled = async <T>(promise: Promise<T>) => {
  let done = false;
  void promise.then(
    () => (done = true),
    () => (done = true),
  );
  for (let i = 0; i < 10; i++) await Promise.resolve();
  return done;
};

describe('the Downloads file of a streamed export', () => {
  it('writes one piece while the next is gathered, in order, and never more than one at a time', async () => {
    const shell = heldShell();
    const sink = await shell.open('mailbox.mbox', 'application/mbox');

    // The first piece goes to the disk; the download reads on meanwhile.
    expect(await settled(sink.write(piece()))).toBe(true);
    expect(shell.writes).toHaveLength(1);
    // The second waits for the first: memory holds two pieces at most.
    const second = sink.write(piece());
    expect(await settled(second)).toBe(false);
    shell.writes[0].finish();
    await second;
    expect(shell.writes).toHaveLength(2);
    await sink.write(new Uint8Array(10));
    const closed = sink.close();
    shell.writes[1].finish();
    await settled(closed);
    shell.writes[2]?.finish();
    await closed;

    expect(shell.writes.map((write) => [write.path, write.options.createNew, write.size])).toEqual([
      ['/home/dana/Downloads/mailbox.mbox', true, DOWNLOAD_PIECE_BYTES],
      ['/home/dana/Downloads/mailbox.mbox', false, DOWNLOAD_PIECE_BYTES],
      ['/home/dana/Downloads/mailbox.mbox', false, 10],
    ]);
    expect(shell.writes.every((write) => write.options.append)).toBe(true);
  });

  it('reports a piece that failed on its way to the disk, and the abort takes the file away', async () => {
    const shell = heldShell();
    const sink = await shell.open('mailbox.mbox', 'application/mbox');
    await sink.write(piece());
    shell.writes[0].finish();
    await sink.write(piece());
    shell.writes[1].finish('failed to write /home/dana/Downloads/mailbox.mbox: No space left on device');

    await expect(sink.write(piece())).rejects.toBe('failed to write /home/dana/Downloads/mailbox.mbox: No space left on device');
    await sink.abort();
    expect(shell.removed).toEqual(['/home/dana/Downloads/mailbox.mbox']);
  });

  it('removes a file that was still being created when the user cancelled', async () => {
    const shell = heldShell();
    const sink = await shell.open('mailbox.mbox', 'application/mbox');
    await sink.write(piece());
    const aborted = sink.abort();
    expect(await settled(aborted)).toBe(false);
    shell.writes[0].finish();
    await aborted;
    expect(shell.removed).toEqual(['/home/dana/Downloads/mailbox.mbox']);
  });
});
