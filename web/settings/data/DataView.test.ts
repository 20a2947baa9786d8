import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { ApiError, mailApi, type MboxImportResult, type TransferProgress } from '@/api';
import { i18n } from '@/i18n';
import type { MailDelegate } from './data-format';
import DataView from './DataView.vue';
import { PROGRESS_PACE_MS } from './progress-pace';

const GB = 1024 ** 3;

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const delegate = (id: string, email: string, status: string, permissions: Partial<MailDelegate['permissions']> = {}): MailDelegate => ({
  _id: id,
  delegateEmail: email,
  status,
  permissions: { read: false, send: false, delete: false, manageLabels: false, ...permissions },
});

let api: {
  getQuota: ReturnType<typeof vi.spyOn>;
  listDelegates: ReturnType<typeof vi.spyOn>;
  addDelegate: ReturnType<typeof vi.spyOn>;
  revokeDelegate: ReturnType<typeof vi.spyOn>;
  importFilters: ReturnType<typeof vi.spyOn>;
  downloadFiltersExport: ReturnType<typeof vi.spyOn>;
  downloadMboxExport: ReturnType<typeof vi.spyOn>;
  uploadMboxImport: ReturnType<typeof vi.spyOn>;
};

function mountData(mailboxId = 'mb-1'): VueWrapper {
  return mount(DataView, {
    props: { mailboxId },
    global: { plugins: [i18n], stubs: { OfflineSettingsPanel: { props: ['mailboxId'], template: '<div data-part="offline-stub">{{ mailboxId }}</div>' } } },
  });
}

const part = (view: VueWrapper, name: string) => view.find(`[data-part="${name}"]`);

async function choose(view: VueWrapper, input: string, file: File): Promise<void> {
  const element = view.get(`[data-part="${input}"]`).element as HTMLInputElement;
  Object.defineProperty(element, 'files', { value: [file], configurable: true });
  await view.get(`[data-part="${input}"]`).trigger('change');
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  api = {
    getQuota: vi.spyOn(mailApi, 'getQuota').mockResolvedValue({ usedBytes: 1.5 * GB, limitBytes: 10 * GB, usedPercent: 80.4 }),
    listDelegates: vi.spyOn(mailApi, 'listDelegates').mockResolvedValue({ delegates: [] }),
    addDelegate: vi.spyOn(mailApi, 'addDelegate').mockResolvedValue({}),
    revokeDelegate: vi.spyOn(mailApi, 'revokeDelegate').mockResolvedValue({}),
    importFilters: vi.spyOn(mailApi, 'importFilters').mockResolvedValue({ imported: 1 }),
    downloadFiltersExport: vi.spyOn(mailApi, 'downloadFiltersExport').mockResolvedValue(new Blob(['<mailFilters/>'])),
    downloadMboxExport: vi.spyOn(mailApi, 'downloadMboxExport').mockResolvedValue(undefined),
    uploadMboxImport: vi.spyOn(mailApi, 'uploadMboxImport'),
  };
});
afterEach(() => {
  delete (window as unknown as { ShellBridge?: unknown }).ShellBridge;
  delete (window as unknown as { ShellChannel?: unknown }).ShellChannel;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('storage and mailbox changes', () => {
  it('shows the usage with its bar, keeps it when a reload fails, and reloads for a new mailbox', async () => {
    const view = mountData();
    await flushPromises();
    expect(part(view, 'usage-text').text()).toBe('1.5 GB of 10.0 GB');
    expect(part(view, 'usage-bar').attributes('style')).toContain('width: 80%');
    expect(part(view, 'usage-bar').classes()).toContain('bg-amber-500');
    expect(part(view, 'offline-stub').text()).toBe('mb-1');

    api.getQuota.mockRejectedValueOnce(new ApiError('Failed to get quota'));
    api.listDelegates.mockResolvedValueOnce({ delegates: [delegate('d1', 'kim@example.com', 'active', { read: true })] });
    await view.setProps({ mailboxId: 'mb-2' });
    await flushPromises();
    expect(api.getQuota).toHaveBeenLastCalledWith('mb-2');
    expect(api.listDelegates).toHaveBeenLastCalledWith('mb-2');
    expect(part(view, 'usage-text').text()).toBe('1.5 GB of 10.0 GB');
    expect(view.find('[data-delegate="kim@example.com"]').exists()).toBe(true);
    expect(part(view, 'offline-stub').text()).toBe('mb-2');
  });

  it('writes the usage with the decimal mark of the language, also after a switch', async () => {
    const view = mountData();
    await flushPromises();
    try {
      i18n.global.locale.value = 'de';
      await flushPromises();
      expect(part(view, 'usage-text').text()).toBe('1,5 GB von 10,0 GB');
    } finally {
      i18n.global.locale.value = 'en';
    }
  });

  it('starts with dashes while the service has not answered', async () => {
    api.getQuota.mockReturnValue(new Promise(() => {}));
    const view = mountData();
    await flushPromises();
    expect(part(view, 'usage-text').text()).toBe('— of —');
  });
});

describe('rules import and export', () => {
  it('sends the chosen file as it is, reports success for 3 s and lets the same file be chosen again', async () => {
    const view = mountData();
    await choose(view, 'rules-file', new File(['<mailFilters/>'], 'rules.xml'));
    await flushPromises();
    expect(api.importFilters).toHaveBeenCalledWith('mb-1', '<mailFilters/>', expect.any(CreateKey));
    expect(part(view, 'rules-status').text()).toBe('Rules imported');
    expect((part(view, 'rules-file').element as HTMLInputElement).value).toBe('');
    vi.advanceTimersByTime(2999);
    await flushPromises();
    expect(part(view, 'rules-status').exists()).toBe(true);
    vi.advanceTimersByTime(1);
    await flushPromises();
    expect(part(view, 'rules-status').exists()).toBe(false);
  });

  it.each([
    { reply: { imported: 0, skipped: 2, total: 2 }, status: 'Imported 0 of 2 rules', reason: '2 of them were already among your rules.', error: true },
    { reply: { imported: 1, skipped: 1, total: 2 }, status: 'Imported 1 of 2 rules', reason: '1 of them were already among your rules.', error: true },
    { reply: { imported: 2, skipped: 0, total: 2 }, status: 'Rules imported', reason: null, error: false },
  ])('counts what the service imported: $status', async ({ reply, status, reason, error }) => {
    api.importFilters.mockResolvedValueOnce(reply);
    const view = mountData();
    await choose(view, 'rules-file', new File(['<mailFilters/>'], 'rules.xml'));
    await flushPromises();
    expect(part(view, 'rules-status').text()).toBe(status);
    expect(part(view, 'rules-status').classes().includes('text-red-600')).toBe(error);
    if (reason) expect(part(view, 'rules-reason').text()).toBe(reason);
    else expect(part(view, 'rules-reason').exists()).toBe(false);
  });

  it.each([
    ['the service refuses the document', new ApiError('Not a rules document: the root element must be <mailFilters>', 400), '<x/>', 'Not a rules document: the root element must be <mailFilters>'],
    ['the file is blank', null, '  \n', 'The file is empty.'],
  ])('says why when %s, storing nothing', async (_label, failure, text, reason) => {
    if (failure) api.importFilters.mockRejectedValueOnce(failure);
    const view = mountData();
    await choose(view, 'rules-file', new File([text], 'rules.xml'));
    await flushPromises();
    expect(part(view, 'rules-status').text()).toBe('Import failed.');
    expect(part(view, 'rules-status').classes()).toContain('text-red-600');
    expect(part(view, 'rules-reason').text()).toBe(reason);
    if (!failure) expect(api.importFilters).not.toHaveBeenCalled();
    vi.advanceTimersByTime(3000);
    await flushPromises();
    expect(part(view, 'rules-reason').exists()).toBe(false);
  });

  it('saves the export as mailFilters.xml in the Downloads folder of the desktop shell, never over a file', async () => {
    const invoke = vi.fn(async (key: string, _args?: unknown, options?: { headers?: Record<string, string> }) => {
      if (key === 'plugin:path|resolve_directory') return '/home/u/Downloads';
      if (decodeURIComponent(options?.headers?.path ?? '').endsWith('/mailFilters.xml')) throw 'failed to open /home/u/Downloads/mailFilters.xml: File exists';
      return null;
    });
    (window as unknown as { ShellBridge: unknown }).ShellBridge = { invoke };
    const view = mountData();
    await view.get('[data-action="export-rules"]').trigger('click');
    await flushPromises();
    expect(api.downloadFiltersExport).toHaveBeenCalledWith('mb-1');
    const written = invoke.mock.calls.filter(([key]) => key === 'plugin:fs|write_text_file').map(([, , options]) => decodeURIComponent(options!.headers!.path));
    expect(written).toEqual(['/home/u/Downloads/mailFilters.xml', '/home/u/Downloads/mailFilters (1).xml']);
    expect(part(view, 'rules-status').exists()).toBe(false);
  });

  it('reports a failed export with the service\'s reason for 3 s', async () => {
    api.downloadFiltersExport.mockRejectedValueOnce(new ApiError('Mailbox is locked', 500));
    const view = mountData();
    await view.get('[data-action="export-rules"]').trigger('click');
    await flushPromises();
    expect(part(view, 'rules-status').text()).toBe('Export failed');
    expect(part(view, 'rules-reason').text()).toBe('Mailbox is locked');
    vi.advanceTimersByTime(3000);
    await flushPromises();
    expect(part(view, 'rules-status').exists()).toBe(false);
  });
});

describe('mailbox export', () => {
  it('sweeps while the size is unknown, shows the received size and then "Export downloaded." for 4 s', async () => {
    const pending = deferred<void>();
    let progress: TransferProgress = () => {};
    api.downloadMboxExport.mockImplementation((_id: string, _folder: string, onProgress?: TransferProgress) => {
      progress = onProgress!;
      return pending.promise;
    });
    const view = mountData();
    await view.get('#data-export-folder').setValue('junk');
    await view.get('[data-action="export-mbox"]').trigger('click');
    expect(api.downloadMboxExport).toHaveBeenCalledWith('mb-1', 'junk', expect.any(Function), expect.objectContaining({ signal: expect.any(AbortSignal) }));
    progress(0, 1536, 0);
    await flushPromises();
    const button = view.get('[data-action="export-mbox"]');
    expect(button.text()).toBe('Preparing export…');
    expect(button.attributes('disabled')).toBeDefined();
    expect(part(view, 'transfer-progress').attributes('data-sweeping')).toBe('true');
    expect(part(view, 'progress-text').text()).toBe('1.5 KB downloaded');
    expect(part(view, 'progress-percent').exists()).toBe(false);

    pending.resolve();
    await flushPromises();
    expect(part(view, 'transfer-progress').exists()).toBe(false);
    expect(part(view, 'export-done').text()).toBe('Export downloaded.');
    vi.advanceTimersByTime(4000);
    await flushPromises();
    expect(part(view, 'export-done').exists()).toBe(false);
  });

  it('fills the bar while the size is known', async () => {
    const pending = deferred<void>();
    api.downloadMboxExport.mockImplementation((_id: string, _folder: string, onProgress?: TransferProgress) => {
      onProgress!(0.25, 512, 2048);
      return pending.promise;
    });
    const view = mountData();
    await view.get('[data-action="export-mbox"]').trigger('click');
    await flushPromises();
    expect(part(view, 'progress-text').text()).toBe('512 B of 2.0 KB');
    expect(part(view, 'progress-percent').text()).toBe('25%');
    pending.resolve();
  });

  it('shows the failure in rose and lets the user try again', async () => {
    api.downloadMboxExport.mockRejectedValueOnce(new ApiError('Export failed: 502', 502));
    const view = mountData();
    await view.get('[data-action="export-mbox"]').trigger('click');
    await flushPromises();
    expect(part(view, 'export-error').text()).toBe('Export failed: 502');
    expect(part(view, 'export-error').classes()).toContain('text-rose-600');
    expect(view.get('[data-action="export-mbox"]').attributes('disabled')).toBeUndefined();
  });

  /** The desktop shell's bridge and channel; `download` answers the shell's transfer command. */
  function fakeShell(download: (args: Record<string, unknown>, send: (message: unknown) => void) => Promise<unknown>) {
    let send: (message: unknown) => void = () => {};
    const invoke = vi.fn(async (key: string, args: Record<string, unknown>) => {
      if (key === 'plugin:transfer|download') return download(args, send);
      return null;
    });
    class ShellChannel {
      constructor(onMessage: (message: unknown) => void) {
        send = onMessage;
      }
    }
    Object.assign(window, { ShellBridge: { invoke }, ShellChannel });
    api.downloadMboxExport.mockRestore();
    return invoke;
  }

  it('has the desktop shell fetch the archive into Downloads itself, showing its progress', async () => {
    const finish = deferred<unknown>();
    const invoke = fakeShell((_args, send) => {
      send({ event: 'progress', received: 1536, total: 0 });
      return finish.promise;
    });
    const view = mountData();
    await view.get('#data-export-folder').setValue('junk');
    await view.get('[data-action="export-mbox"]').trigger('click');
    await flushPromises();
    // Only the service's path and the token go to the shell: the host is the shell's own.
    expect(invoke).toHaveBeenCalledWith('plugin:transfer|download', expect.objectContaining({
      path: '/api/mail/mailboxes/mb-1/export-mbox?folder=junk',
      fileName: 'junk.mbox',
    }));
    expect(part(view, 'progress-text').text()).toBe('1.5 KB downloaded');
    finish.resolve({ outcome: 'saved', status: 200, path: '/home/u/Downloads/junk.mbox', bytes: 2048 });
    await flushPromises();
    expect(part(view, 'export-done').exists()).toBe(true);
  });

  it('shows the service\'s refusal that the shell reports, in rose', async () => {
    fakeShell(async () => ({ outcome: 'refused', status: 503, reason: 'Export is paused' }));
    const view = mountData();
    await view.get('[data-action="export-mbox"]').trigger('click');
    await flushPromises();
    expect(part(view, 'export-error').text()).toBe('Export is paused');
    expect(part(view, 'export-done').exists()).toBe(false);
  });

  it('cancels a running export in the shell and says so', async () => {
    let cancelled: (outcome: unknown) => void = () => {};
    const invoke = fakeShell(() => new Promise((done) => (cancelled = done)));
    const view = mountData();
    await view.get('[data-action="export-mbox"]').trigger('click');
    await flushPromises();
    const { id } = invoke.mock.calls.find(([key]) => key === 'plugin:transfer|download')![1];
    invoke.mockImplementation(async (key: string) => {
      if (key === 'plugin:transfer|cancel') cancelled({ outcome: 'cancelled' });
      return null;
    });
    await view.get('[data-action="cancel-export"]').trigger('click');
    await flushPromises();
    expect(invoke).toHaveBeenCalledWith('plugin:transfer|cancel', { id });
    expect(part(view, 'export-cancelled').text()).toBe('Export cancelled.');
    expect(part(view, 'export-error').exists()).toBe(false);
    expect(view.find('[data-action="cancel-export"]').exists()).toBe(false);
  });
});

describe('mailbox import', () => {
  const FILE = new File(['From a@x Mon Jan  5 00:00:00 2026\nSubject: a\n\nhi\n'], 'old.mbox');

  it('reports upload progress, then processing, then the result with skipped messages in green', async () => {
    const pending = deferred<MboxImportResult>();
    let progress: TransferProgress = () => {};
    api.uploadMboxImport.mockImplementation((_id: string, _file: File, _folder: string, onProgress?: TransferProgress) => {
      progress = onProgress!;
      return pending.promise;
    });
    const view = mountData();
    await view.get('#data-import-folder').setValue('archive');
    await choose(view, 'mbox-file', FILE);
    expect(api.uploadMboxImport).toHaveBeenCalledWith('mb-1', FILE, 'archive', expect.any(Function), expect.objectContaining({ dedup: true, shell: undefined }));
    expect((part(view, 'mbox-file').element as HTMLInputElement).value).toBe('');
    progress(0.5, 50, 100);
    await flushPromises();
    expect(part(view, 'import-result').text()).toBe('Importing…');
    expect(view.get('[data-action="import-mbox"]').text()).toBe('Importing…');
    expect(part(view, 'progress-text').text()).toBe('50 B of 100 B');
    expect(part(view, 'progress-percent').text()).toBe('50%');
    // The web build's upload is as it always was: no cancel.
    expect(view.find('[data-action="cancel-import"]').exists()).toBe(false);
    // The screen follows the upload at its own pace: the last report shows at the latest once the pace has passed.
    progress(1, 100, 100);
    vi.advanceTimersByTime(PROGRESS_PACE_MS);
    await flushPromises();
    expect(part(view, 'transfer-progress').attributes('data-sweeping')).toBe('true');
    expect(part(view, 'progress-text').text()).toBe('Processing on server…');

    pending.resolve({ imported: 8, total: 10, failed: 0, skipped: 2, errors: [] });
    await flushPromises();
    expect(part(view, 'transfer-progress').exists()).toBe(false);
    expect(part(view, 'import-result').text()).toBe('Imported 8 of 10. 0 failed, 2 skipped (already in mailbox).');
    expect(part(view, 'import-result').classes()).toContain('text-green-600');
    expect(part(view, 'import-errors').exists()).toBe(false);
  });

  it('lists failures in rose and keeps the result until the next import', async () => {
    api.uploadMboxImport.mockResolvedValue({ imported: 7, total: 10, failed: 1, skipped: 2, errors: [{ index: 4, error: 'Not a message: no header block' }] });
    const view = mountData();
    await choose(view, 'mbox-file', FILE);
    await flushPromises();
    vi.advanceTimersByTime(60_000);
    await flushPromises();
    expect(part(view, 'import-result').attributes('data-error')).toBe('true');
    expect(part(view, 'import-result').classes()).toContain('text-rose-600');
    expect(part(view, 'import-errors').text()).toBe('#5: Not a message: no header block');
  });

  it.each([
    [new ApiError('The file is neither an mbox archive nor a single message', 400), 'The file is neither an mbox archive nor a single message'],
    [new ApiError('Upload aborted'), 'Upload aborted'],
    [new Error(''), 'Import failed.'],
  ])('shows the failure %s as an error', async (failure, text) => {
    api.uploadMboxImport.mockRejectedValue(failure);
    const view = mountData();
    await choose(view, 'mbox-file', FILE);
    await flushPromises();
    expect(part(view, 'import-result').text()).toBe(text);
    expect(part(view, 'import-result').attributes('data-error')).toBe('true');
    expect(view.get('[data-action="import-mbox"]').attributes('disabled')).toBeUndefined();
  });

  it('imports the same file twice in a row, the second time without skipping duplicates', async () => {
    api.uploadMboxImport.mockResolvedValue({ imported: 1, total: 1, failed: 0 });
    const view = mountData();
    await choose(view, 'mbox-file', FILE);
    await flushPromises();
    await view.get('#data-import-dedup').trigger('click');
    await choose(view, 'mbox-file', FILE);
    await flushPromises();
    expect(api.uploadMboxImport.mock.calls.map((call: unknown[]) => (call[4] as { dedup: boolean }).dedup)).toEqual([true, false]);
  });

  /** The desktop shell's chooser and upload behind the bridge; `upload` answers the shell's upload command. */
  function fakeShell(picked: unknown, upload: (args: Record<string, unknown>, send: (message: unknown) => void) => Promise<unknown>) {
    let send: (message: unknown) => void = () => {};
    const invoke = vi.fn(async (key: string, args: Record<string, unknown>) => {
      if (key === 'plugin:transfer|choose') return picked;
      if (key === 'plugin:transfer|upload') return upload(args, send);
      return null;
    });
    class ShellChannel {
      constructor(onMessage: (message: unknown) => void) {
        send = onMessage;
      }
    }
    Object.assign(window, { ShellBridge: { invoke }, ShellChannel });
    api.uploadMboxImport.mockRestore();
    return invoke;
  }
  const PICKED = { handle: '0f'.repeat(16), name: 'old.mbox', size: 150 };
  const answer = (status: number, reply: unknown) => ({ outcome: 'answered', status, body: JSON.stringify(reply) });

  it('has the desktop shell pick and post the file itself, showing its progress and the service\'s result', async () => {
    const finish = deferred<unknown>();
    let send: (message: unknown) => void = () => {};
    const invoke = fakeShell(PICKED, (_args, channel) => {
      send = channel;
      return finish.promise;
    });
    const view = mountData();
    await view.get('#data-import-folder').setValue('archive');
    await view.get('[data-action="import-mbox"]').trigger('click');
    await flushPromises();
    expect(invoke).toHaveBeenCalledWith('plugin:transfer|choose', {
      options: { title: 'Choose .mbox / .eml file', filters: [{ name: 'Mail archives (.mbox, .eml)', extensions: ['mbox', 'eml'] }] },
    });
    // The shell gets the handle, the service's path and the form's fields: never a host, never the bytes.
    expect(invoke).toHaveBeenCalledWith('plugin:transfer|upload', expect.objectContaining({
      handle: PICKED.handle,
      path: '/api/mail/mailboxes/mb-1/import-mbox',
      fields: [['folder', 'archive'], ['dedup', '1']],
    }));
    send({ event: 'progress', sent: 100, total: 400 });
    vi.advanceTimersByTime(PROGRESS_PACE_MS);
    await flushPromises();
    expect(part(view, 'progress-text').text()).toBe('100 B of 400 B');
    expect(part(view, 'progress-percent').text()).toBe('25%');
    expect(view.find('[data-action="cancel-import"]').exists()).toBe(true);
    send({ event: 'progress', sent: 400, total: 400 });
    vi.advanceTimersByTime(PROGRESS_PACE_MS);
    await flushPromises();
    expect(part(view, 'progress-text').text()).toBe('Processing on server…');
    expect(view.find('[data-action="cancel-import"]').exists()).toBe(false);

    finish.resolve(answer(200, { success: true, data: { imported: 3, total: 3, failed: 0 } }));
    await flushPromises();
    expect(part(view, 'import-result').text()).toBe('Imported 3 of 3. 0 failed.');
    expect(part(view, 'import-result').classes()).toContain('text-green-600');
  });

  it.each([
    ['the service\'s own words', answer(413, { success: false, message: 'The archive is larger than the free space in your mailbox' }), 'The archive is larger than the free space in your mailbox'],
    ['its status without them', answer(502, { success: false }), 'Import failed: 502'],
    ['a lost connection', { outcome: 'network', reason: 'Connection reset by peer' }, 'Network error during upload'],
    ['a stalled upload', { outcome: 'stalled' }, 'Upload stalled: nothing was sent for 60 seconds'],
    ['a file that cannot be read', { outcome: 'disk', reason: 'the file got shorter while it was sent' }, 'the file got shorter while it was sent'],
  ])('shows %s in rose when the shell\'s upload fails', async (_name, outcome, text) => {
    fakeShell(PICKED, async () => outcome);
    const view = mountData();
    await view.get('[data-action="import-mbox"]').trigger('click');
    await flushPromises();
    expect(part(view, 'import-result').text()).toBe(text);
    expect(part(view, 'import-result').attributes('data-error')).toBe('true');
  });

  it('shows in rose why the shell could not open the picked file, and uploads nothing', async () => {
    const invoke = fakeShell(PICKED, async () => ({ outcome: 'answered', status: 200, body: '{}' }));
    invoke.mockImplementation(async (key: string) => {
      if (key === 'plugin:transfer|choose') throw 'the picked file cannot be read: Permission denied';
      return null;
    });
    const view = mountData();
    await view.get('[data-action="import-mbox"]').trigger('click');
    await flushPromises();
    expect(part(view, 'import-result').text()).toBe('the picked file cannot be read: Permission denied');
    expect(part(view, 'import-result').attributes('data-error')).toBe('true');
    expect(invoke.mock.calls.map(([key]) => key)).toEqual(['plugin:transfer|choose']);
  });

  it('cancels the shell\'s upload and says so; a closed chooser starts nothing', async () => {
    let cancelled: (outcome: unknown) => void = () => {};
    const invoke = fakeShell(PICKED, () => new Promise((done) => (cancelled = done)));
    const view = mountData();
    await view.get('[data-action="import-mbox"]').trigger('click');
    await flushPromises();
    const { id } = invoke.mock.calls.find(([key]) => key === 'plugin:transfer|upload')![1];
    invoke.mockImplementation(async (key: string) => {
      if (key === 'plugin:transfer|cancel') cancelled({ outcome: 'cancelled' });
      return null;
    });
    await view.get('[data-action="cancel-import"]').trigger('click');
    await flushPromises();
    expect(invoke).toHaveBeenCalledWith('plugin:transfer|cancel', { id });
    expect(part(view, 'import-cancelled').text()).toBe('Import cancelled.');
    expect(part(view, 'import-result').exists()).toBe(false);
    expect(part(view, 'transfer-progress').exists()).toBe(false);

    // The chooser closed without a pick: choose answers nothing and no upload starts. A second
    // click while it is open opens no second chooser.
    invoke.mockClear();
    let close: (picked: unknown) => void = () => {};
    invoke.mockImplementation(() => new Promise((done) => (close = done)));
    await view.get('[data-action="import-mbox"]').trigger('click');
    await view.get('[data-action="import-mbox"]').trigger('click');
    close(null);
    await flushPromises();
    expect(invoke.mock.calls.map(([key]) => key)).toEqual(['plugin:transfer|choose']);
    expect(part(view, 'import-cancelled').exists()).toBe(true);
  });
});

describe('delegates', () => {
  it('lists delegates with status and summary, and offers no revoke for a revoked one', async () => {
    api.listDelegates.mockResolvedValue({
      delegates: [
        delegate('d1', 'kim@example.com', 'active', { read: true, send: true, manageLabels: true }),
        delegate('d2', 'lee@example.com', 'revoked', { read: true }),
      ],
    });
    const view = mountData();
    expect(part(view, 'delegates-loading').text()).toBe('Loading delegates…');
    await flushPromises();
    const rows = view.findAll('[data-part="delegate-row"]');
    expect(rows.map((row) => row.get('[data-part="delegate-summary"]').text())).toEqual(['active · read, send, labels', 'revoked · read']);
    expect(rows.map((row) => row.find('[data-action="revoke-delegate"]').exists())).toEqual([true, false]);
  });

  it('invites an address typed in capitals in lower case, keeps the checkboxes and reloads', async () => {
    const view = mountData();
    await flushPromises();
    expect(part(view, 'no-delegates').text()).toBe('No delegates yet.');
    for (const id of ['read', 'send', 'delete']) await view.get(`#data-perm-${id}`).setValue(false);
    api.listDelegates.mockResolvedValueOnce({ delegates: [delegate('d9', 'kim@example.com', 'active')] });
    await view.get('#data-delegate-email').setValue('  Kim@Example.COM ');
    await view.get('[data-action="add-delegate"]').trigger('click');
    await flushPromises();
    expect(api.addDelegate).toHaveBeenCalledWith('mb-1', {
      delegateEmail: 'kim@example.com',
      permissions: { read: false, send: false, delete: false, manageLabels: false },
    }, expect.any(CreateKey));
    expect((view.get('#data-delegate-email').element as HTMLInputElement).value).toBe('');
    expect(part(view, 'delegate-status').text()).toBe('Delegate invited');
    expect(part(view, 'delegate-status').classes()).toContain('text-green-600');
    expect(view.get('[data-part="delegate-summary"]').text()).toBe('active · none');
    expect((view.get('#data-perm-read').element as HTMLInputElement).checked).toBe(false);
    vi.advanceTimersByTime(3500);
    await flushPromises();
    expect(part(view, 'delegate-status').exists()).toBe(false);
  });

  it('cannot send an invitation twice while it is on its way', async () => {
    let answer: (value: unknown) => void = () => {};
    api.addDelegate.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const view = mountData();
    await flushPromises();
    await view.get('#data-delegate-email').setValue('kim@example.com');
    const button = view.get('[data-action="add-delegate"]');
    await button.trigger('click');
    expect(button.attributes('disabled')).toBeDefined();
    await button.trigger('click');
    expect(api.addDelegate).toHaveBeenCalledTimes(1);
    answer({});
    await flushPromises();
    expect(button.attributes('disabled')).toBeUndefined();
  });

  it.each([
    ['an empty field', '   ', undefined, 'Enter an email'],
    ['a refusal with a reason', 'kim@example.com', new ApiError('This address is already a delegate', 409), 'This address is already a delegate'],
    ['a refusal without one', 'kim@example.com', new Error(''), 'Failed to add delegate'],
  ])('reports %s in red', async (_label, typed, failure, text) => {
    if (failure) api.addDelegate.mockRejectedValueOnce(failure);
    const view = mountData();
    await flushPromises();
    await view.get('#data-delegate-email').setValue(typed);
    await view.get('[data-action="add-delegate"]').trigger('click');
    await flushPromises();
    expect(api.addDelegate).toHaveBeenCalledTimes(failure ? 1 : 0);
    expect(part(view, 'delegate-status').text()).toBe(text);
    expect(part(view, 'delegate-status').classes()).toContain('text-red-600');
    if (failure) expect((view.get('#data-delegate-email').element as HTMLInputElement).value).toBe(typed);
  });

  it('revokes without asking and reloads; a failure leaves the list as it was', async () => {
    api.listDelegates.mockResolvedValue({ delegates: [delegate('d1', 'kim@example.com', 'active', { read: true })] });
    const view = mountData();
    await flushPromises();
    api.revokeDelegate.mockRejectedValueOnce(new Error(''));
    await view.get('[data-action="revoke-delegate"]').trigger('click');
    await flushPromises();
    expect(part(view, 'delegate-status').text()).toBe('Failed to revoke');
    expect(api.listDelegates).toHaveBeenCalledTimes(1);

    api.listDelegates.mockResolvedValue({ delegates: [delegate('d1', 'kim@example.com', 'revoked', { read: true })] });
    await view.get('[data-action="revoke-delegate"]').trigger('click');
    await flushPromises();
    expect(api.revokeDelegate).toHaveBeenLastCalledWith('d1');
    expect(part(view, 'delegate-status').text()).toBe('Delegate revoked');
    expect(view.find('[data-action="revoke-delegate"]').exists()).toBe(false);
  });

  it('a revoke on its way marks the delegate busy and takes no second press', async () => {
    api.listDelegates.mockResolvedValue({ delegates: [delegate('d1', 'kim@example.com', 'active', { read: true })] });
    const view = mountData();
    await flushPromises();
    const answer = deferred<object>();
    api.revokeDelegate.mockReturnValueOnce(answer.promise);
    await view.get('[data-action="revoke-delegate"]').trigger('click');
    await flushPromises();
    const row = view.get('[data-part="delegate-row"]');
    expect(row.attributes('aria-busy')).toBe('true');
    expect(row.get('[data-action="revoke-delegate"]').attributes('disabled')).toBeDefined();
    await row.get('[data-action="revoke-delegate"]').trigger('click');
    expect(api.revokeDelegate).toHaveBeenCalledTimes(1);
    answer.reject(new Error(''));
    await flushPromises();
    expect(view.get('[data-part="delegate-row"]').attributes('aria-busy')).toBeUndefined();
    expect(part(view, 'delegate-status').text()).toBe('Failed to revoke');
  });

  it('keeps the list of the mailbox shown when an older reply arrives late', async () => {
    const late = deferred<{ delegates: MailDelegate[] }>();
    api.listDelegates.mockReturnValueOnce(late.promise);
    api.listDelegates.mockResolvedValueOnce({ delegates: [delegate('d2', 'new@example.com', 'active')] });
    const view = mountData('mb-old');
    await view.setProps({ mailboxId: 'mb-new' });
    await flushPromises();
    late.resolve({ delegates: [delegate('d1', 'old@example.com', 'active')] });
    await flushPromises();
    expect(view.findAll('[data-part="delegate-row"]').map((row) => row.attributes('data-delegate'))).toEqual(['new@example.com']);
  });

  it('shows a failed load with its reason and Retry, never "No delegates yet"', async () => {
    api.listDelegates.mockRejectedValueOnce(new ApiError('Failed to load delegates')).mockResolvedValue({ delegates: [delegate('d1', 'ann@example.com', 'active')] });
    const view = mountData();
    await flushPromises();
    expect(part(view, 'no-delegates').exists()).toBe(false);
    expect(view.find('[data-part="delegates"] [data-testid="load-failed-reason"]').text()).toBe('Failed to load delegates');
    await view.find('[data-part="delegates"] [data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(view.findAll('[data-part="delegate-row"]').map((row) => row.attributes('data-delegate'))).toEqual(['ann@example.com']);
  });
});
