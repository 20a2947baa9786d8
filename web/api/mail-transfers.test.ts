import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ScriptedXhr, json, stubFetch, text, type Reply } from './fetch-stub';
import { MailApiService } from './mail-api-service';

const ORIGIN = 'http://svc.test';
const M = '/api/mail/mailboxes/mb1';
let api: MailApiService;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('auth_token', 'tok-1');
  api = new MailApiService(ORIGIN);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function streamed(chunks: number[], headers: Record<string, string>): Response {
  return new Response(new ReadableStream<Uint8Array>({
    start(controller) {
      for (const size of chunks) controller.enqueue(new Uint8Array(size).fill(0x41));
      controller.close();
    },
  }), { status: 200, headers });
}

describe('downloads', () => {
  it('fetches an attachment with the bearer token and its encoded name', async () => {
    const { requests } = stubFetch(text('PDF', 200, { 'Content-Type': 'application/pdf' }));
    const result = await api.downloadAttachment('mb1', 'blob/1+2', 'Q1 report+.pdf');
    expect(requests[0].url).toBe(`${ORIGIN}${M}/attachments/blob%2F1%2B2/download?name=Q1%20report%2B.pdf`);
    expect(requests[0].headers).toEqual({ Authorization: 'Bearer tok-1' });
    expect(result.contentType).toBe('application/pdf');
    expect(await result.blob.text()).toBe('PDF');
  });

  it('types an untyped attachment as octet-stream', async () => {
    stubFetch(new Response(new Blob([new Uint8Array([1, 2])])));
    expect((await api.downloadAttachment('mb1', 'b1')).contentType).toBe('application/octet-stream');
  });

  it.each([
    ['downloadAttachment', (a: MailApiService) => a.downloadAttachment('mb1', 'b1'), 'Download failed: 404'],
    ['downloadFiltersExport', (a: MailApiService) => a.downloadFiltersExport('mb1'), 'Not found'],
  ])('%s reports a refused download by the service\'s reason, else its status', async (_name, call, message) => {
    stubFetch(json({ success: false, message: 'Not found' }, 404));
    const error = await call(api).catch((e: unknown) => e);
    expect(error).toMatchObject({ name: 'ApiError', message });
    expect((error as { statusCode?: number }).statusCode).toBeUndefined();
  });

  it('exports the rules from the address exportFiltersUrl gives', async () => {
    const { requests } = stubFetch(text('<filters/>', 200, { 'Content-Type': 'application/xml' }));
    const blob = await api.downloadFiltersExport('mb1');
    expect(api.exportFiltersUrl('mb1')).toBe(`${ORIGIN}${M}/filters/export`);
    expect(requests[0]).toMatchObject({ url: `${ORIGIN}${M}/filters/export`, headers: { Authorization: 'Bearer tok-1' } });
    expect(await blob.text()).toBe('<filters/>');
  });
});

describe('raw message', () => {
  const RFC822 = new Uint8Array([...new TextEncoder().encode('Subject: Caf'), 0xe9, 0x0d, 0x0a, 0x0d, 0x0a, 0xff, 0x80]);
  const cases: [string, Reply, Uint8Array | undefined][] = [
    ['keeps 8-bit bytes unchanged', new Response(RFC822, { headers: { 'Content-Type': 'message/rfc822' } }), RFC822],
    ['gives nothing for a 404', text('Return-Path: <x>', 404), undefined],
    ['gives nothing for a blank body', text(' \r\n\t', 200, { 'Content-Type': 'message/rfc822' }), undefined],
    ['refuses a JSON envelope', json({ success: false, message: 'Message not found' }), undefined],
    ['refuses a JSON envelope sent as text', text('{"success":false}', 200, { 'Content-Type': 'text/plain' }), undefined],
    ['refuses an HTML page', text('<!doctype html><title>Login</title>', 200, { 'Content-Type': 'text/html' }), undefined],
    ['refuses an HTML page sent as a message', text('\n<html><body>proxy</body></html>', 200, { 'Content-Type': 'message/rfc822' }), undefined],
    ['gives nothing on a network failure', new TypeError('Failed to fetch'), undefined],
  ];

  it.each(cases)('%s', async (_label, reply, expected) => {
    const { requests } = stubFetch(reply);
    const raw = await api.getRawMessage('mb1', '1700.M1/x+y:2,S');
    expect(raw).toEqual(expected);
    expect(requests[0].url).toBe(`${ORIGIN}${M}/messages/1700.M1%2Fx%2By%3A2%2CS/raw`);
    expect(requests[0].headers).toEqual({ Authorization: 'Bearer tok-1' });
  });
});

describe('mailbox export', () => {
  function captureSave() {
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const createUrl = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:export-1');
    const revokeUrl = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    return {
      click,
      revokeUrl,
      saved: () => ({
        name: (click.mock.contexts[0] as HTMLAnchorElement).download,
        blob: createUrl.mock.calls[0][0] as Blob,
      }),
    };
  }

  it('streams with a known length and names the file from the reply', async () => {
    vi.useFakeTimers();
    const save = captureSave();
    const { requests } = stubFetch(streamed([300, 500, 200], {
      'Content-Length': '1000',
      'CONTENT-DISPOSITION': 'attachment; FILENAME="Work 2027.mbox"',
    }));
    const progress = vi.fn();
    await api.downloadMboxExport('mb1', 'Work & Play', progress);

    expect(requests[0].url).toBe(`${ORIGIN}${M}/export-mbox?folder=Work+%26+Play`);
    expect(requests[0].headers).toEqual({ Authorization: 'Bearer tok-1' });
    expect(progress.mock.calls).toEqual([[0.3, 300, 1000], [0.8, 800, 1000], [1, 1000, 1000], [1, 1000, 1000]]);
    const { name, blob } = save.saved();
    expect(name).toBe('Work 2027.mbox');
    expect(blob.size).toBe(1000);
    expect(blob.type).toBe('application/mbox');
    expect(save.revokeUrl).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1_000);
    expect(save.revokeUrl).toHaveBeenCalledWith('blob:export-1');
  });

  it('reports fraction 0 while streaming without a length, then 1 with the received size', async () => {
    const save = captureSave();
    stubFetch(streamed([40, 60], { 'Content-Type': 'application/octet-stream' }));
    const progress = vi.fn();
    await api.downloadMboxExport('mb1', 'INBOX', progress);
    expect(progress.mock.calls).toEqual([[0, 40, 0], [0, 100, 0], [1, 100, 100]]);
    expect(save.saved().name).toBe('INBOX.mbox');
    expect(save.saved().blob.type).toBe('application/octet-stream');
  });

  it('reads a body it cannot stream at once', async () => {
    const save = captureSave();
    const whole = text('From a@x', 200, { 'Content-Type': 'application/mbox' });
    Object.defineProperty(whole, 'body', { value: null });
    stubFetch(() => whole);
    const progress = vi.fn();
    await api.downloadMboxExport('mb1', 'Sent', progress);
    expect(progress.mock.calls).toEqual([[1, 8, 8]]);
    expect(save.saved().blob.size).toBe(8);
  });

  it('hands the file to a given saver instead of a browser download, and waits for it', async () => {
    const browser = captureSave();
    stubFetch(streamed([10, 20], { 'Content-Disposition': 'attachment; filename="mailbox.mbox"' }));
    const saved: [number, string][] = [];
    await api.downloadMboxExport('mb1', 'all', undefined, {
      save: async (blob, name) => {
        await Promise.resolve();
        saved.push([blob.size, name]);
      },
    });
    expect(saved).toEqual([[30, 'mailbox.mbox']]);
    expect(browser.revokeUrl).not.toHaveBeenCalled();

    stubFetch(streamed([5], {}));
    await expect(api.downloadMboxExport('mb1', 'all', undefined, { save: () => Promise.reject(new Error('disk full')) })).rejects.toThrow('disk full');
  });

  it.each([
    ['the service\'s own message', json({ success: false, message: 'Folder "Nope" not found' }, 404), 'Folder "Nope" not found'],
    ['its status without one', text('<html>bad gateway</html>', 502), 'Export failed: 502'],
  ])('a refused export reports %s', async (_name, reply, message) => {
    stubFetch(reply);
    await expect(api.downloadMboxExport('mb1', 'Nope')).rejects.toMatchObject({ name: 'ApiError', message });
  });

  function recordingSink() {
    const events: string[] = [];
    const open = vi.fn(async (name: string, type: string) => {
      events.push(`open ${name} ${type}`);
      return {
        write: async (bytes: Uint8Array) => void events.push(`write ${bytes.byteLength}`),
        close: async () => void events.push('close'),
        abort: async () => void events.push('abort'),
      };
    });
    return { events, open };
  }

  it('hands each piece to the sink as it arrives, and closes it at the end', async () => {
    stubFetch(streamed([10, 20, 30], { 'Content-Type': 'application/mbox' }));
    const sink = recordingSink();
    await api.downloadMboxExport('mb1', 'Sent', undefined, { open: sink.open });
    expect(sink.events).toEqual(['open Sent.mbox application/mbox', 'write 10', 'write 20', 'write 30', 'close']);
  });

  it('a cancel stops the transfer and takes away what was written', async () => {
    const controller = new AbortController();
    let pull = 0;
    stubFetch(new Response(new ReadableStream<Uint8Array>({
      pull(stream) {
        pull += 1;
        if (pull === 3) controller.abort();
        stream.enqueue(new Uint8Array(8));
      },
    })));
    const sink = recordingSink();
    const failure = await api.downloadMboxExport('mb1', 'all', undefined, { open: sink.open, signal: controller.signal }).catch((e: unknown) => e);
    expect(failure).toMatchObject({ name: 'TransferCancelled' });
    expect(sink.events.at(-1)).toBe('abort');
    expect(sink.events).not.toContain('close');
  });

  it('a sink that fails takes the download down with its own error', async () => {
    stubFetch(streamed([10, 20], {}));
    const events: string[] = [];
    const open = async () => ({
      write: async () => Promise.reject(new Error('No space left on device')),
      close: async () => void events.push('close'),
      abort: async () => void events.push('abort'),
    });
    await expect(api.downloadMboxExport('mb1', 'all', undefined, { open })).rejects.toThrow('No space left on device');
    expect(events).toEqual(['abort']);
  });

  it('never reports a fraction above 1 when more arrives than announced', async () => {
    captureSave();
    stubFetch(streamed([80, 80], { 'Content-Length': '100' }));
    const progress = vi.fn();
    await api.downloadMboxExport('mb1', 'INBOX', progress);
    expect(progress.mock.calls.map((call) => call[0])).toEqual([0.8, 1, 1]);
  });
});

describe('mailbox import', () => {
  const FILE = new File(['From a@x\n'.repeat(20)], 'old mail.mbox');
  beforeEach(() => vi.stubGlobal('XMLHttpRequest', ScriptedXhr));

  it('posts the file, folder and dedup flag with the bearer token and reports upload progress', async () => {
    const progress = vi.fn();
    const pending = api.uploadMboxImport('mb1', FILE, 'Archive', progress);
    const xhr = ScriptedXhr.last;
    expect([xhr.method, xhr.url, xhr.headers]).toEqual(['POST', `${ORIGIN}${M}/import-mbox`, { Authorization: 'Bearer tok-1' }]);
    expect([...xhr.sent!.entries()].map(([key, value]) => [key, typeof value === 'string' ? value : value.name]))
      .toEqual([['file', 'old mail.mbox'], ['folder', 'Archive'], ['dedup', '1']]);

    xhr.upload.onprogress!({ lengthComputable: true, loaded: 45, total: 180 });
    xhr.upload.onprogress!({ lengthComputable: false, loaded: 90, total: 0 });
    xhr.upload.onprogress!({ lengthComputable: true, loaded: 0, total: 0 });
    xhr.upload.onload!();
    expect(progress.mock.calls).toEqual([[0.25, 45, 180], [0, 0, 0], [1, FILE.size, FILE.size]]);

    const result = { imported: 18, total: 20, failed: 0, skipped: 2 };
    xhr.answer(200, JSON.stringify({ success: true, data: result }));
    await expect(pending).resolves.toEqual(result);
  });

  it('gives up on an upload that sends nothing for a minute, but never on one that moves or that the service is reading', async () => {
    vi.useFakeTimers();
    const moving = api.uploadMboxImport('mb1', FILE, 'INBOX');
    const first = ScriptedXhr.last;
    for (let minute = 0; minute < 10; minute++) {
      vi.advanceTimersByTime(59_000);
      first.upload.onprogress!({ lengthComputable: true, loaded: minute, total: 100 });
    }
    first.upload.onload!();
    // All bytes are out: the service may read for as long as it takes.
    vi.advanceTimersByTime(10 * 60_000);
    first.answer(200, JSON.stringify({ success: true, data: { imported: 1, total: 1, failed: 0 } }));
    await expect(moving).resolves.toMatchObject({ imported: 1 });

    const stuck = api.uploadMboxImport('mb1', FILE, 'INBOX');
    ScriptedXhr.last.upload.onprogress!({ lengthComputable: true, loaded: 10, total: 100 });
    vi.advanceTimersByTime(60_000);
    await expect(stuck).rejects.toMatchObject({ name: 'ApiError', message: 'Upload stalled: nothing was sent for 60 seconds' });
  });

  it('ends in a cancel, not a failure, when the user stops the upload', async () => {
    const user = new AbortController();
    const pending = api.uploadMboxImport('mb1', FILE, 'INBOX', undefined, { signal: user.signal });
    user.abort();
    await expect(pending).rejects.toMatchObject({ name: 'TransferCancelled' });
    // A picked file of the desktop shell never goes out through the page.
    await expect(api.uploadMboxImport('mb1', { handle: 'h', name: 'a.mbox', size: 1 }, 'INBOX')).rejects.toMatchObject({ name: 'ApiError' });
  });

  it('sends dedup "0" only when asked not to skip duplicates', () => {
    void api.uploadMboxImport('mb1', FILE, 'INBOX', undefined, { dedup: false }).catch(() => undefined);
    expect(ScriptedXhr.last.sent!.get('dedup')).toBe('0');
  });

  const parserMessage = (() => {
    try {
      JSON.parse('<html>Bad gateway</html>');
      return '';
    } catch (error) {
      return (error as Error).message;
    }
  })();
  it.each([
    ['the reply message', (x: ScriptedXhr) => x.answer(400, JSON.stringify({ success: false, message: 'Not an mbox file' })), 'Not an mbox file'],
    ['the status of an empty reply', (x: ScriptedXhr) => x.answer(500, ''), 'Import failed: 500'],
    ['the status of a success without data', (x: ScriptedXhr) => x.answer(200, JSON.stringify({ success: true })), 'Import failed: 200'],
    ['the parser message of an HTML reply', (x: ScriptedXhr) => x.answer(502, '<html>Bad gateway</html>'), parserMessage],
    ['a network failure', (x: ScriptedXhr) => x.onerror!(), 'Network error during upload'],
    ['an abort', (x: ScriptedXhr) => x.onabort!(), 'Upload aborted'],
  ])('rejects with %s', async (_label, finish, message) => {
    const pending = api.uploadMboxImport('mb1', FILE, 'INBOX');
    finish(ScriptedXhr.last);
    await expect(pending).rejects.toMatchObject({ name: 'ApiError', message });
  });
});

describe('confidential message', () => {
  it('fetches without the reader\'s token and returns the message', async () => {
    const { requests } = stubFetch(json({ success: true, data: { subject: 'Secret' } }));
    await expect(api.getConfidential('tok/en+1', 'pass word')).resolves.toEqual({ subject: 'Secret' });
    expect(requests[0].url).toBe(`${ORIGIN}/api/mail/confidential/tok%2Fen%2B1?passcode=pass%20word`);
    expect(requests[0].headers).toEqual({ 'Content-Type': 'application/json' });
  });

  it.each([
    ['a 401 asking for the passcode', json({ success: false, message: 'Passcode required', data: { passcodeRequired: true } }, 401), 401, 'Passcode required',
      { success: false, message: 'Passcode required', data: { passcodeRequired: true } }],
    ['a 2xx refusal', json({ success: false }), 200, 'Failed to load confidential message', { success: false }],
    ['an unparsable 500', text('<html>oops</html>', 500), 500, 'Failed to load confidential message', {}],
    ['a network failure', new TypeError('Failed to fetch'), undefined, 'Network error or server unavailable', {}],
  ])('fails on %s with the whole reply as data', async (_label, reply, statusCode, message, data) => {
    const { requests } = stubFetch(reply);
    const error = await api.getConfidential('t1').catch((e: unknown) => e);
    expect(error).toMatchObject({ name: 'ApiError', statusCode, message, data });
    expect(requests[0].url).toBe(`${ORIGIN}/api/mail/confidential/t1`);
  });
});
