import { describe, expect, it, vi } from 'vitest';
import { TransferCancelled } from '@/api';
import type { NativeBridge } from '@/app/updater/native';
import { shellDownload } from './shell-download';

const URL_OF_EXPORT = 'http://127.0.0.1:8787/api/mail/mailboxes/mb1/export-mbox?folder=Work+%26+Play';

/** A shell that streams the given progress to the channel, then answers `outcome` (or waits for cancel). */
function fakeShell(outcome: unknown, progress: Array<[number, number]> = []) {
  const calls: Array<{ key: string; args: Record<string, unknown> }> = [];
  let listener: (message: unknown) => void = () => undefined;
  let cancelled: (() => void) | undefined;
  const bridge: NativeBridge = {
    channel(onMessage) {
      listener = onMessage;
      return '__CHANNEL__:1';
    },
    invoke: vi.fn(async (key: string, args: Record<string, unknown> = {}) => {
      calls.push({ key, args });
      if (key === 'plugin:transfer|cancel') {
        cancelled?.();
        return null;
      }
      for (const [received, total] of progress) listener({ event: 'progress', received, total });
      if (outcome === 'wait') return new Promise((done) => (cancelled = () => done({ outcome: 'cancelled' })));
      return outcome;
    }) as NativeBridge['invoke'],
  };
  return { bridge, calls, late: (received: number) => listener({ event: 'progress', received, total: 0 }) };
}

describe('a download the desktop shell makes', () => {
  it('names only the API path and the token, and reports the shell\'s progress to the end', async () => {
    const shell = fakeShell({ outcome: 'saved', status: 200, path: '/home/u/Downloads/all.mbox', bytes: 300 }, [[100, 0], [250, 0]]);
    const progress = vi.fn();
    await shellDownload(shell.bridge)({ url: URL_OF_EXPORT, token: 'tok', fileName: 'Work & Play.mbox', onProgress: progress });
    expect(shell.calls[0]).toMatchObject({
      key: 'plugin:transfer|download',
      args: { path: '/api/mail/mailboxes/mb1/export-mbox?folder=Work+%26+Play', token: 'tok', fileName: 'Work & Play.mbox', onEvent: '__CHANNEL__:1' },
    });
    expect(progress.mock.calls).toEqual([[0, 100, 0], [0, 250, 0], [1, 300, 300]]);
    // A message that arrives after the end changes nothing on screen.
    shell.late(999);
    expect(progress).toHaveBeenCalledTimes(3);
  });

  it('counts the fraction when the service announced a length', async () => {
    const shell = fakeShell({ outcome: 'saved', status: 200, path: 'p', bytes: 400 }, [[100, 400]]);
    const progress = vi.fn();
    await shellDownload(shell.bridge)({ url: URL_OF_EXPORT, token: null, fileName: 'a.mbox', onProgress: progress });
    expect(shell.calls[0].args.token).toBe('');
    expect(progress.mock.calls[0]).toEqual([0.25, 100, 400]);
  });

  it.each([
    ['the service\'s own words', { outcome: 'refused', status: 503, reason: 'Export is paused' }, 'Export is paused', 503],
    ['its status without them', { outcome: 'refused', status: 502, reason: '' }, 'Export failed: 502', 502],
    ['a lost connection as one', { outcome: 'network', reason: 'Recv failure: Connection reset by peer' }, 'Network error', undefined],
    ['a full disk as the shell says it', { outcome: 'disk', reason: 'failed to write /home/u/Downloads/a.mbox: No space left on device' }, 'failed to write /home/u/Downloads/a.mbox: No space left on device', undefined],
  ])('a failed download reports %s', async (_name, outcome, message, statusCode) => {
    const failure = await shellDownload(fakeShell(outcome).bridge)({ url: URL_OF_EXPORT, token: 't', fileName: 'a.mbox' }).catch((e: unknown) => e);
    expect(failure).toMatchObject({ name: 'ApiError', message: expect.stringContaining(message) });
    if (statusCode) expect(failure).toMatchObject({ statusCode });
  });

  it('a refusal of the command itself is a failure with the shell\'s text', async () => {
    const bridge: NativeBridge = { channel: () => 'c', invoke: (() => Promise.reject('Command plugin:transfer|download not allowed by ACL')) as NativeBridge['invoke'] };
    await expect(shellDownload(bridge)({ url: URL_OF_EXPORT, token: 't', fileName: 'a.mbox' })).rejects.toMatchObject({
      name: 'ApiError',
      message: 'Command plugin:transfer|download not allowed by ACL',
    });
  });

  it('cancelling asks the shell to stop that very transfer and ends as cancelled', async () => {
    const shell = fakeShell('wait');
    const controller = new AbortController();
    const running = shellDownload(shell.bridge)({ url: URL_OF_EXPORT, token: 't', fileName: 'a.mbox', signal: controller.signal });
    await vi.waitFor(() => expect(shell.calls).toHaveLength(1));
    controller.abort();
    await expect(running).rejects.toBeInstanceOf(TransferCancelled);
    expect(shell.calls[1]).toEqual({ key: 'plugin:transfer|cancel', args: { id: shell.calls[0].args.id } });
  });

  it('a transfer cancelled before it starts never reaches the shell', async () => {
    const shell = fakeShell({ outcome: 'saved', status: 200, path: 'p', bytes: 1 });
    const controller = new AbortController();
    controller.abort();
    await expect(shellDownload(shell.bridge)({ url: URL_OF_EXPORT, token: 't', fileName: 'a.mbox', signal: controller.signal })).rejects.toBeInstanceOf(TransferCancelled);
    expect(shell.calls).toEqual([]);
  });
});
