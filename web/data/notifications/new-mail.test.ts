import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { message } from '@/data/offline/test-fixture';
import type { MailMessage } from '@/data/offline';
import { useNewMailNotifications } from './new-mail';

class FakeNotification {
  static permission = 'granted';
  static shown: FakeNotification[] = [];
  static failNext = false;
  static answer: string | Error = 'granted';
  static asked = 0;
  static requestPermission = vi.fn(async () => {
    FakeNotification.asked += 1;
    if (FakeNotification.answer instanceof Error) throw FakeNotification.answer;
    FakeNotification.permission = FakeNotification.answer;
    return FakeNotification.answer;
  });
  onclick: (() => void) | null = null;
  closed = false;
  constructor(
    readonly title: string,
    readonly options: NotificationOptions,
  ) {
    if (FakeNotification.failNext) {
      FakeNotification.failNext = false;
      throw new Error('not allowed');
    }
    FakeNotification.shown.push(this);
  }
  close() {
    this.closed = true;
  }
}

let visibility: DocumentVisibilityState = 'hidden';
const notify = useNewMailNotifications();

function inbox(count: number, from = 0, extra: Partial<MailMessage> = {}): MailMessage[] {
  return Array.from({ length: count }, (_, i) => message(`m${from + i}`, 'inbox', '2026-03-02T09:00:00Z', extra));
}

function pass(mode: string, list: MailMessage[], onOpen = vi.fn(), force = false): number {
  return notify.notifyNewMessages(mode, list, { onOpen, force });
}

/** A fresh service whose first pass has already learned `known`. */
function primedWith(known: MailMessage[]): void {
  pass('new', known);
  FakeNotification.shown = [];
}

beforeEach(() => {
  vi.stubGlobal('Notification', FakeNotification);
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  FakeNotification.permission = 'granted';
  FakeNotification.shown = [];
  FakeNotification.answer = 'granted';
  FakeNotification.asked = 0;
  visibility = 'hidden';
  notify.reset();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('which messages notify', () => {
  it.each([
    // name, mode, permission, visibility, second pass, expected count, shown titles
    ['two new messages after priming', 'new', 'granted', 'hidden', inbox(2, 10), 2, 2],
    ['five new: three singles and one summary', 'new', 'granted', 'hidden', inbox(5, 10), 5, 4],
    ['only already-seen ids', 'new', 'granted', 'hidden', inbox(3), 0, 0],
    ['mode off', 'off', 'granted', 'hidden', inbox(2, 10), 0, 0],
    ['permission default', 'new', 'default', 'hidden', inbox(2, 10), 0, 0],
    ['permission denied', 'new', 'denied', 'hidden', inbox(2, 10), 0, 0],
    ['page visible', 'new', 'granted', 'visible', inbox(2, 10), 0, 0],
    ['important mode keeps the important one', 'important', 'granted', 'hidden', [...inbox(2, 10), ...inbox(1, 20, { isImportant: true })], 1, 1],
    ['read messages are not new mail', 'new', 'granted', 'hidden', [...inbox(1, 10, { isRead: true }), ...inbox(1, 11)], 1, 1],
  ] as const)('%s', (_name, mode, permission, visible, next, count, shown) => {
    primedWith(inbox(3));
    FakeNotification.permission = permission;
    visibility = visible;
    expect(pass(mode, [...next])).toBe(count);
    expect(FakeNotification.shown).toHaveLength(shown);
  });

  it('announces nothing on the first pass, and only what arrived after it', () => {
    expect(pass('new', inbox(4))).toBe(0);
    expect(FakeNotification.shown).toHaveLength(0);
    expect(pass('new', [...inbox(1, 9), ...inbox(4)])).toBe(1);
    expect(FakeNotification.shown.map((n) => n.options.tag)).toEqual(['velmora-mail-m9']);
  });

  it('a forced first pass announces at once', () => {
    expect(pass('new', inbox(2), vi.fn(), true)).toBe(2);
  });

  it('messages seen while the page was visible are not announced once it is hidden', () => {
    primedWith(inbox(1));
    visibility = 'visible';
    pass('new', inbox(3, 10));
    visibility = 'hidden';
    expect(pass('new', inbox(3, 10))).toBe(0);
  });

  it('without permission nothing is marked seen: the messages are new once permission comes', () => {
    primedWith(inbox(1));
    FakeNotification.permission = 'default';
    expect(pass('new', inbox(2, 10))).toBe(0);
    FakeNotification.permission = 'granted';
    expect(pass('new', inbox(2, 10))).toBe(2);
  });

  it('mode off primes, so switching it on later announces only later mail', () => {
    pass('off', inbox(3));
    expect(pass('new', [...inbox(1, 10), ...inbox(3)])).toBe(1);
  });

  it('reset forgets the seen ids and primes again', () => {
    primedWith(inbox(2));
    notify.reset();
    expect(pass('new', inbox(3))).toBe(0);
    expect(pass('new', inbox(4))).toBe(1);
  });

  it('a failing Notification API is ignored', () => {
    primedWith(inbox(1));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    FakeNotification.failNext = true;
    expect(pass('new', inbox(2, 10))).toBe(2);
    expect(FakeNotification.shown).toHaveLength(1);
  });
});

describe('notification texts', () => {
  it.each([
    [{ fromName: '  Ann Lee ', fromAddress: 'ann@x.test' }, 'Ann Lee', 'Plans'],
    [{ fromName: '  ', fromAddress: ' ann@x.test ' }, 'ann@x.test', 'Plans'],
    [{ fromName: '', fromAddress: '' }, 'New message', 'Plans'],
    [{ subject: '' }, 'Ann', '(No subject)'],
    [{ preview: 'x'.repeat(200) }, 'Ann', `Plans\n${'x'.repeat(140)}`],
  ])('%o → %s / %s', (extra, title, body) => {
    primedWith([]);
    pass('new', [message('id1', 'inbox', '2026-03-02T09:00:00Z', { subject: 'Plans', ...extra })]);
    const [shown] = FakeNotification.shown;
    expect(shown.title).toBe(title);
    expect(shown.options).toEqual({ body, tag: 'velmora-mail-id1' });
  });

  it.each([
    [4, '1 more new message'],
    [6, '3 more new messages'],
  ])('a pass of %i has the summary %s', (count, title) => {
    primedWith([]);
    pass('new', inbox(count, 10));
    const summary = FakeNotification.shown.at(-1)!;
    expect(summary.title).toBe(title);
    expect(summary.options).toEqual({ body: 'Open Velmora Mail to see them.', tag: 'velmora-mail-burst' });
  });

  it('a click focuses the window, opens the message and closes the notification', () => {
    primedWith([]);
    const onOpen = vi.fn();
    const focus = vi.spyOn(window, 'focus').mockImplementation(() => {});
    pass('new', inbox(1, 7), onOpen);
    FakeNotification.shown[0].onclick?.();
    expect(focus).toHaveBeenCalled();
    expect(onOpen).toHaveBeenCalledWith('m7');
    expect(FakeNotification.shown[0].closed).toBe(true);
  });
});

describe('permission', () => {
  it.each([
    ['default, answered granted', 'default', 'granted', 'granted', 1],
    ['default, answered denied', 'default', 'denied', 'denied', 1],
    ['already granted: not asked', 'granted', 'denied', 'granted', 0],
    ['already denied: not asked', 'denied', 'granted', 'denied', 0],
    ['the request fails: stays default', 'default', new Error('no'), 'default', 1],
  ] as const)('%s', async (_name, before, answer, after, asked) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    FakeNotification.permission = before;
    FakeNotification.answer = answer;
    expect(await notify.requestPermission()).toBe(after);
    expect(notify.permission.value).toBe(after);
    expect(FakeNotification.asked).toBe(asked);
  });

  it('an engine that answers through a callback is understood', async () => {
    FakeNotification.permission = 'default';
    const legacy = Object.assign(function () {}, {
      permission: 'default',
      requestPermission: (callback: (answer: string) => void) => void callback('granted'),
    });
    vi.stubGlobal('Notification', legacy);
    expect(await notify.requestPermission()).toBe('granted');
  });

  it('without the API the permission is unsupported and passes show nothing', async () => {
    vi.stubGlobal('Notification', undefined);
    expect(notify.syncPermission()).toBe('unsupported');
    expect(await notify.requestPermission()).toBe('unsupported');
    expect(pass('new', inbox(2), vi.fn(), true)).toBe(0);
  });
});
