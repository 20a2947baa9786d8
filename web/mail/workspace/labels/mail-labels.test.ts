import { describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { slugifyLabel } from '@/mail/list/triage/label-source';
import { colorFromService, paletteColorFor } from './label-colors';
import { createMailLabelsStore, normalizeLabel, type LabelServices, type MailLabel } from './mail-labels';
import { ANONYMOUS_MAILBOX } from '@/data/mailbox-key';
import { ApiError } from '@/api/errors';

function fakeServices(overrides: Partial<LabelServices> = {}): LabelServices & { calls: unknown[][] } {
  const calls: unknown[][] = [];
  const record = (name: string) => (...args: unknown[]) => {
    calls.push([name, ...args]);
    return Promise.resolve({});
  };
  return {
    calls,
    getLabels: vi.fn(async () => ({ labels: [] })),
    createLabel: vi.fn(async (_mailbox: string, body: object) => ({ label: { _id: 'srv-1', ...body } })),
    updateLabel: vi.fn(async () => ({})),
    deleteLabel: record('delete'),
    applyLabel: record('apply'),
    removeLabel: record('remove'),
    now: () => 1700,
    ...overrides,
  };
}

const label = (slug: string, extra: Partial<MailLabel> = {}): MailLabel => ({
  _id: `id-${slug}`,
  slug,
  displayName: slug,
  color: '#000',
  parentSlug: null,
  visibility: 'show',
  showInMessageList: true,
  showInImap: true,
  sortOrder: 0,
  ...extra,
});

describe('label slugs and colours', () => {
  it.each([
    ['My Label/Sub', 'my-label/sub'],
    ['  Trips   2026 ', 'trips-2026'],
    ['Ünïcode & co!', 'ncode--co'],
    ['x'.repeat(70), 'x'.repeat(60)],
  ])('slug of %j is %j', (name, slug) => expect(slugifyLabel(name)).toBe(slug));

  it.each([
    [{ bg: '#112233', fg: '#fff' }, '#112233'],
    [{ bg: '', fg: '#abcdef' }, '#abcdef'],
    ['#123456', '#123456'],
    [null, '#9ca3af'],
    [{}, '#9ca3af'],
  ])('service colour %j reads as %j', (value, text) => expect(colorFromService(value)).toBe(text));

  it('gives new labels the palette colours in turn, wrapping after 24', () => {
    expect([0, 1, 2, 24, 26].map(paletteColorFor)).toEqual(['#d93025', '#e8710a', '#f9ab00', '#d93025', '#f9ab00']);
  });
});

describe('labels store', () => {
  it('loads, normalises and keeps the fields the service adds', async () => {
    const services = fakeServices({
      getLabels: async () => ({ labels: [{ _id: 'a', slug: 'work', displayName: 'Work', color: { bg: '#00f', fg: '#fff' }, system: true }] }),
    });
    const store = createMailLabelsStore('mbx', services);
    await store.reload();
    expect(store.labels.value[0]).toMatchObject({ _id: 'a', slug: 'work', color: '#00f', visibility: 'show', parentSlug: null, system: true, mailboxId: 'mbx' });
    expect(store.bySlug.value.get('work')?._id).toBe('a');
  });

  it('keeps the last failure in error and clears it when a load starts', async () => {
    let fail = true;
    const store = createMailLabelsStore('mbx', fakeServices({ getLabels: async () => (fail ? Promise.reject(new Error('offline')) : { labels: [] }) }));
    await store.reload();
    expect(store.error.value).toBe('offline');
    fail = false;
    const loading = store.reload();
    expect(store.error.value).toBeNull();
    await loading;
    expect(store.loading.value).toBe(false);
  });

  it('creates the third colourless label with the third palette colour and sends the colour as bg/fg', async () => {
    const services = fakeServices();
    const store = createMailLabelsStore('mbx', services);
    store.labels.value = [label('a'), label('b')];
    const created = await store.createLabel({ displayName: 'Trips 2026' });
    expect(services.createLabel).toHaveBeenCalledWith('mbx', expect.objectContaining({
      slug: 'trips-2026', displayName: 'Trips 2026', color: { bg: '#f9ab00', fg: '#0f172a' }, sortOrder: 2, visibility: 'show',
    }), expect.any(CreateKey));
    expect(created).toMatchObject({ _id: 'srv-1', color: '#f9ab00' });
    expect(store.labels.value.map((entry) => entry.slug)).toEqual(['a', 'b', 'trips-2026']);
  });

  it('keeps a label the service created without sending its record, until the next reload', async () => {
    const store = createMailLabelsStore('mbx', fakeServices({ createLabel: async () => ({}) }));
    const created = await store.createLabel({ displayName: 'Later', color: '#123456' });
    expect(created).toMatchObject({ _id: 'local-1700', slug: 'later', color: '#123456', mailboxId: 'mbx' });
    expect(store.labels.value).toHaveLength(1);
  });

  it('sends the record first sent again after a lost answer, though the list read meanwhile holds the label', async () => {
    const lost = Object.assign(new ApiError('Network error or server unavailable'), { outcome: 'unknown' as const });
    const bodies: object[] = [];
    const keys: CreateKey[] = [];
    let answered = false;
    const services = fakeServices({
      // The service made the label the first time; the list read after the lost answer holds it.
      getLabels: vi.fn(async () => ({ labels: answered ? [] : [label('work', { _id: 'srv-1', displayName: 'Work' })] })),
      // As the API does: the key runs the request and stays unconfirmed when no answer came.
      createLabel: vi.fn((_mailbox: string, body: object, key: CreateKey) =>
        key.run(async () => {
          bodies.push(body);
          keys.push(key);
          if (bodies.length === 1) throw lost;
          answered = true;
          return { label: { _id: 'srv-1', ...body } };
        }),
      ),
    });
    const store = createMailLabelsStore('m1', services);
    await expect(store.createLabel({ displayName: 'Work' })).rejects.toBe(lost);
    await vi.waitFor(() => expect(store.labels.value).toHaveLength(1));
    await store.createLabel({ displayName: 'Work' });
    expect(bodies[1]).toEqual(bodies[0]);
    expect(keys[1]).toBe(keys[0]);
    expect(store.labels.value.map((entry) => entry._id)).toEqual(['srv-1']);
  });

  it('never calls the service without a mailbox', async () => {
    const store = createMailLabelsStore(ANONYMOUS_MAILBOX, null);
    await store.reload();
    const created = await store.createLabel({ displayName: 'Solo' });
    expect(created._id).toMatch(/^local-\d+$/);
    await expect(store.applyLabel('m1', 'solo')).resolves.toBeUndefined();
  });

  it('updates at once and merges the reply', async () => {
    const services = fakeServices({
      updateLabel: vi.fn().mockResolvedValueOnce({ label: { _id: 'id-a', slug: 'a', displayName: 'Renamed', color: { bg: '#0f0', fg: '#fff' } } }),
    });
    const store = createMailLabelsStore('mbx', services);
    store.labels.value = [label('a')];
    const pending = store.updateLabel('id-a', { color: '#0f0' });
    expect(store.labels.value[0].color).toBe('#0f0');
    await pending;
    expect(services.updateLabel).toHaveBeenCalledWith('mbx', 'id-a', { color: { bg: '#0f0', fg: '#0f172a' } });
    expect(store.labels.value[0].displayName).toBe('Renamed');
  });

  it.each([
    ['create', { createLabel: () => Promise.reject(new Error('denied')) }, (store: ReturnType<typeof createMailLabelsStore>) => store.createLabel({ displayName: 'Later' })],
    ['rename', { updateLabel: () => Promise.reject(new Error('denied')) }, (store: ReturnType<typeof createMailLabelsStore>) => store.updateLabel('id-a', { displayName: 'Mine' })],
    ['delete', { deleteLabel: () => Promise.reject(new Error('denied')) }, (store: ReturnType<typeof createMailLabelsStore>) => store.deleteLabel('id-a')],
    ['apply', { applyLabel: () => Promise.reject(new Error('denied')) }, (store: ReturnType<typeof createMailLabelsStore>) => store.applyLabel('m1', 'a')],
    ['remove', { removeLabel: () => Promise.reject(new Error('denied')) }, (store: ReturnType<typeof createMailLabelsStore>) => store.removeLabel('m1', 'a')],
  ] as const)('a refused %s is passed on with its reason and leaves the labels as the service keeps them', async (_name, overrides, run) => {
    const store = createMailLabelsStore('mbx', fakeServices(overrides));
    store.labels.value = [label('a'), label('b')];
    await expect(run(store)).rejects.toThrow('denied');
    expect(store.labels.value).toEqual([label('a'), label('b')]);
    expect(store.error.value).toBe('denied');
  });

  it.each([
    ['rename', (store: ReturnType<typeof createMailLabelsStore>) => store.updateLabel('id-a', { displayName: 'Mine' }), [label('a', { displayName: 'Mine' }), label('b')]],
    ['delete', (store: ReturnType<typeof createMailLabelsStore>) => store.deleteLabel('id-a'), [label('b')]],
  ] as const)('a %s whose answer was lost shows the labels as the service then keeps them', async (_name, run, kept) => {
    const lost = Object.assign(new ApiError('Network error or server unavailable'), { outcome: 'unknown' as const });
    const services = fakeServices({ updateLabel: () => Promise.reject(lost), deleteLabel: () => Promise.reject(lost), getLabels: vi.fn(async () => ({ labels: [...kept] })) });
    const store = createMailLabelsStore('mbx', services);
    store.labels.value = [label('a'), label('b')];
    await expect(run(store)).rejects.toBe(lost);
    await vi.waitFor(() => expect(store.labels.value.map((entry) => entry.displayName)).toEqual(kept.map((entry) => entry.displayName)));
  });

  it('lists visible labels and groups children by parent in their order', () => {
    const store = createMailLabelsStore('mbx', null);
    store.labels.value = [
      label('hidden', { visibility: 'hide' }),
      label('quiet', { visibility: 'show-if-unread', unreadCount: 0 }),
      label('busy', { visibility: 'show-if-unread', unreadCount: 3 }),
      label('work', { sortOrder: 1 }),
      label('work/b', { parentSlug: 'work', sortOrder: 2 }),
      label('work/a', { parentSlug: 'work' }),
    ];
    expect(store.visibleLabels.value.map((entry) => entry.slug)).toEqual(['busy', 'work', 'work/b', 'work/a']);
    expect(store.byRootParent.value.get('work')?.map((entry) => entry.slug)).toEqual(['work/a', 'work/b']);
    expect(store.byRootParent.value.get(null)?.map((entry) => entry.slug)).toEqual(['hidden', 'quiet', 'busy', 'work']);
  });

  it('reads a record without fields as defaults', () => {
    expect(normalizeLabel({ slug: 'x' }, 'mbx')).toMatchObject({ displayName: 'x', color: '#9ca3af', showInImap: true, sortOrder: 0 });
  });
});
