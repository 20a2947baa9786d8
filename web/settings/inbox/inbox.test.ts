import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createDefaultSettings, type MailboxSettings } from '@/data/mailbox-settings';
import type { NotificationPermissionState } from '@/data/notifications';
import { i18n } from '@/i18n';
import { INBOX_FIELDS, permissionNotice } from './inbox-options';
import InboxBehaviorView from './InboxBehaviorView.vue';
import { showTestNotification } from './test-notification';

/** The system's notifications as the page sees them: a permission, a prompt and shown notices. */
class FakeNotification {
  static permission = 'default';
  static answer = 'granted';
  static prompts = 0;
  static shown: FakeNotification[] = [];
  static refuse = false;
  static async requestPermission(): Promise<string> {
    FakeNotification.prompts += 1;
    FakeNotification.permission = FakeNotification.answer;
    return FakeNotification.answer;
  }
  onclick: (() => void) | null = null;
  closed = false;
  constructor(
    readonly title: string,
    readonly options: NotificationOptions = {},
  ) {
    if (FakeNotification.refuse) throw new TypeError('Illegal constructor');
    FakeNotification.shown.push(this);
  }
  close(): void {
    this.closed = true;
  }
}

function useSystem(permission: string, answer = 'granted'): void {
  Object.assign(FakeNotification, { permission, answer, prompts: 0, shown: [], refuse: false });
  vi.stubGlobal('Notification', FakeNotification);
}

beforeEach(() => useSystem('default'));
afterEach(() => vi.unstubAllGlobals());

function record(fields: Partial<MailboxSettings> = {}, without: string[] = []): MailboxSettings {
  const settings: MailboxSettings = { ...createDefaultSettings(), mailboxId: 'mb-i', ...fields };
  for (const key of without) delete settings[key];
  return settings;
}

function mountInbox(settings: MailboxSettings) {
  return mount(InboxBehaviorView, { props: { mailboxId: 'mb-i', settings, saving: false }, global: { plugins: [i18n] } });
}

type View = ReturnType<typeof mountInbox>;
const switched = (view: View, id: string) => view.find(`#${id}`).attributes('aria-checked') === 'true';
const saved = (view: View) => (view.emitted('save') as [[MailboxSettings]])[0][0];

describe('the notice under the notification choice', () => {
  it.each<[string, NotificationPermissionState, string, string | null]>([
    ['off', 'denied', 'none', null],
    ['off', 'granted', 'none', null],
    ['new', 'granted', 'enabled', null],
    ['important', 'denied', 'inboxBehavior.permBlockedTitle', 'recheck'],
    ['new', 'unsupported', 'inboxBehavior.permUnsupportedTitle', null],
    ['new', 'default', 'inboxBehavior.permDefaultTitle', 'allow'],
  ])('mode %s with permission %s', (mode, permission, shown, action) => {
    const notice = permissionNotice(mode, permission);
    if (notice.kind === 'warning') expect([notice.title, notice.action]).toEqual([shown, action]);
    else expect(notice.kind).toBe(shown);
  });
});

describe('the inbox-behaviour section', () => {
  it('shows absent fields as off, snippets and hover actions too, and saves a picked style', async () => {
    const absent = ['inboxType', 'importanceMarkersEnabled', 'personalLevelIndicatorsEnabled', 'snippetsEnabled', 'hoverActionsEnabled', 'desktopNotifications'];
    const view = mountInbox(record({}, absent));
    expect(view.find<HTMLInputElement>('#inbox-style-default').element.checked).toBe(true);
    for (const field of ['importanceMarkersEnabled', 'personalLevelIndicatorsEnabled', 'snippetsEnabled', 'hoverActionsEnabled']) {
      expect(switched(view, `inbox-${field}`)).toBe(false);
    }
    expect(view.find<HTMLInputElement>('#inbox-notifications-off').element.checked).toBe(true);
    expect(view.find('[role="status"]').exists()).toBe(false);

    await view.find('#inbox-style-unread-first').setValue(true);
    await view.find('#inbox-snippetsEnabled').trigger('click');
    await view.find('[data-testid="settings-save"]').trigger('click');
    const patch = saved(view);
    expect(patch).toMatchObject({ inboxType: 'unread-first', snippetsEnabled: true });
    expect(Object.keys(patch).every((field) => (INBOX_FIELDS as readonly string[]).includes(field))).toBe(true);
    expect('hoverActionsEnabled' in patch).toBe(false);
  });

  it('asks for permission the moment a mode is chosen, and shows the blocked notice when refused', async () => {
    useSystem('default', 'denied');
    const view = mountInbox(record());
    await view.find('#inbox-notifications-new').setValue(true);
    await flushPromises();
    expect(FakeNotification.prompts).toBe(1);
    expect(view.find('[data-testid="permission-warning"]').text()).toContain('Browser blocked notifications for this site');
    // Nothing saved yet: the mode waits for Save, the permission does not.
    expect(view.emitted('save')).toBeUndefined();

    // The user allowed it in the system's settings and comes back.
    FakeNotification.permission = 'granted';
    await view.find('[data-testid="permission-recheck"]').trigger('click');
    expect(view.find('[data-testid="permission-enabled"]').text()).toContain('Notifications enabled');
    expect(FakeNotification.prompts).toBe(1);
  });

  it.each([
    ['granted', 0, 'permission-enabled'],
    ['denied', 0, 'permission-recheck'],
  ])('does not prompt again once the permission is %s', async (permission, prompts, shown) => {
    useSystem(permission);
    const view = mountInbox(record());
    await view.find('#inbox-notifications-important').setValue(true);
    await flushPromises();
    expect(FakeNotification.prompts).toBe(prompts);
    expect(view.find(`[data-testid="${shown}"]`).exists()).toBe(true);
  });

  it('offers Allow while the permission was never asked, and says so without the system’s notifications', async () => {
    const view = mountInbox(record({ desktopNotifications: 'new' }));
    await view.find('[data-testid="permission-allow"]').trigger('click');
    await flushPromises();
    expect(FakeNotification.prompts).toBe(1);
    expect(view.find('[data-testid="permission-enabled"]').exists()).toBe(true);
    view.unmount();

    vi.stubGlobal('Notification', undefined);
    const bare = mountInbox(record({ desktopNotifications: 'important' }));
    const warning = bare.find('[data-testid="permission-warning"]');
    expect(warning.text()).toContain("This browser doesn't support desktop notifications");
    expect(warning.find('button').exists()).toBe(false);
  });

  it('keeps a granted permission after Cancel, and hides the notice once back to off', async () => {
    const view = mountInbox(record());
    await view.find('#inbox-notifications-new').setValue(true);
    await flushPromises();
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect(view.find<HTMLInputElement>('#inbox-notifications-off').element.checked).toBe(true);
    expect(view.find('[role="status"]').exists()).toBe(false);
    expect(FakeNotification.permission).toBe('granted');
  });
});

describe('the test notification', () => {
  it('shows one tagged notification that focuses the window and closes on click', async () => {
    useSystem('granted');
    const view = mountInbox(record({ desktopNotifications: 'new' }));
    const focus = vi.spyOn(window, 'focus').mockImplementation(() => undefined);
    await view.find('[data-testid="send-test-notification"]').trigger('click');
    const [shown] = FakeNotification.shown;
    expect([shown.title, shown.options]).toEqual([
      'Velmora Mail',
      { body: "Notifications are working. You'll see these when new mail arrives in the background.", tag: 'velmora-test' },
    ]);
    shown.onclick?.();
    expect(focus).toHaveBeenCalled();
    expect(shown.closed).toBe(true);
  });

  it('does nothing without the system’s notifications or when the system refuses', () => {
    FakeNotification.refuse = true;
    expect(() => showTestNotification()).not.toThrow();
    vi.stubGlobal('Notification', undefined);
    expect(() => showTestNotification()).not.toThrow();
    expect(FakeNotification.shown).toEqual([]);
  });
});
