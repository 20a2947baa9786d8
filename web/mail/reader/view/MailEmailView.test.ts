import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { defineComponent, h, nextTick, reactive, watchEffect } from 'vue';
import { i18n } from '@/i18n';
import { mailApi } from '@/api';
import { ApiError } from '@/api/errors';
import { useToast } from '@/ui/toast';
import type { MailAttachment } from '@/data/offline';
import MailEmailView from './MailEmailView.vue';
import { mailLabelActionsKey, type MailLabelActions } from './label-actions';
import type { ViewMessage } from './thread-model';

// The sync layer's attachment fetch, answered from a table of blobs by id.
const files = new Map<string, Blob>();
const fetched: string[] = [];
vi.mock('@/data/sync', () => ({
  useMailSync: () => ({
    downloadAttachment: async (blobId: string) => {
      fetched.push(blobId);
      const blob = files.get(blobId);
      if (!blob) throw new Error(`no file ${blobId}`);
      return { blob, contentType: blob.type, fromCache: false };
    },
  }),
}));

let urlCount = 0;
const revoked: string[] = [];

function message(id: string, over: Partial<ViewMessage> = {}): ViewMessage {
  return {
    _id: id,
    mailboxId: 'box',
    folder: 'inbox',
    messageId: `<${id}@x.test>`,
    fromAddress: 'ann@x.test',
    fromName: 'Ann Lee',
    toAddresses: ['me@x.test'],
    subject: 'Plans',
    preview: `preview of ${id}`,
    hasAttachments: false,
    labelSlugs: ['work'],
    isImportant: false,
    attachmentCount: 0,
    sizeBytes: 100,
    isRead: true,
    isStarred: false,
    isSpam: false,
    inReplyTo: '',
    isDraft: false,
    hasDraft: false,
    receivedAt: new Date().toISOString(),
    createdAt: new Date().toISOString(),
    bodyText: `body of ${id}`,
    attachments: [],
    ...over,
  };
}

const conversation = (n: number, prefix = 'm') => Array.from({ length: n }, (_, i) => message(`${prefix}${i + 1}`));

/** Stands in for the body: reports that it blocked something while the HTML names a remote host and images are not allowed. */
const htmlBodyStub = defineComponent({
  props: { html: { type: String, default: '' }, loadImages: Boolean, dark: Boolean },
  emits: ['remote-blocked'],
  setup(props, { emit }) {
    watchEffect(() => emit('remote-blocked', !props.loadImages && /\/\/t\.test\//.test(props.html)));
    return () => h('div', { 'data-html-body': '', 'data-load-images': String(props.loadImages) }, props.html);
  },
});

function mountView(threadMessages: ViewMessage[], props: Record<string, unknown> = {}, labels?: MailLabelActions) {
  return mount(MailEmailView, {
    props: { threadMessages, threadSubject: 'Plans', currentMailbox: 'me@x.test', mailboxId: 'box', currentFolder: 'inbox', ...props },
    global: {
      plugins: [i18n],
      provide: labels ? { [mailLabelActionsKey as symbol]: labels } : {},
      stubs: { MailHtmlBody: htmlBodyStub },
    },
    attachTo: document.body,
  });
}

const toasts = () => useToast().toasts.value.map((toast) => `${toast.type}:${toast.title}${toast.message ? ` / ${toast.message}` : ''}`);

beforeEach(() => {
  files.clear();
  fetched.length = 0;
  revoked.length = 0;
  useToast().clear();
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:test/${++urlCount}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('collapse', () => {
  it('shows the first, a counter and the last of eleven, and the counter reveals all with the middle collapsed', async () => {
    const view = mountView(conversation(11));
    const ids = () => view.findAll('article').map((a) => a.attributes('data-message-id'));
    expect(ids()).toEqual(['m1', 'm9', 'm10', 'm11']);
    expect(view.get('[data-thread-counter]').text()).toBe('7');

    await view.get('[data-thread-counter]').trigger('click');
    expect(ids()).toHaveLength(11);
    const collapsed = view.findAll('article[data-collapsed]').map((a) => a.attributes('data-message-id'));
    expect(collapsed).toEqual(['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7', 'm8', 'm9', 'm10']);
  });

  it('expands a collapsed message on click, collapses it by its header, and never collapses the last', async () => {
    const view = mountView(conversation(3));
    const first = () => view.get('[data-message-id="m1"]');
    expect(first().attributes('data-collapsed')).toBe('');
    expect(first().text()).toContain('preview of m1');
    await first().trigger('click');
    expect(first().attributes('data-collapsed')).toBeUndefined();
    expect(first().text()).toContain('body of m1');
    await first().get('header').trigger('click');
    expect(first().attributes('data-collapsed')).toBe('');

    await view.get('[data-message-id="m3"] header').trigger('click');
    expect(view.get('[data-message-id="m3"]').attributes('data-collapsed')).toBeUndefined();
  });

  it('starts over when another conversation opens', async () => {
    const view = mountView(conversation(3));
    await view.get('[data-message-id="m1"]').trigger('click');
    await view.setProps({ threadMessages: conversation(3, 'n') });
    expect(view.findAll('article[data-collapsed]').map((a) => a.attributes('data-message-id'))).toEqual(['n1', 'n2']);
  });
});

describe('toolbar and header', () => {
  it('toggles read on every message and emits the new state', async () => {
    // The page hands over reactive records; the view changes them in place.
    const msgs = reactive(conversation(2));
    msgs[0].isRead = false;
    const view = mountView(msgs);
    await view.get('[data-action="read"]').trigger('click');
    expect(msgs.every((m) => m.isRead)).toBe(true);
    await view.get('[data-action="read"]').trigger('click');
    expect(msgs.every((m) => !m.isRead)).toBe(true);
    expect(view.emitted('mark-read')).toEqual([[true], [false]]);
  });

  it('flips the star before emitting it, and offers restore in trash', async () => {
    const view = mountView(reactive(conversation(1)), { currentFolder: 'trash' });
    await view.get('[data-star]').trigger('click');
    expect(view.emitted('star')![0][0]).toMatchObject({ _id: 'm1', isStarred: true });
    expect(view.get('[data-star]').attributes('title')).toBe('Remove star');
    expect(view.find('[data-action="archive"]').exists()).toBe(false);
    await view.get('[data-action="restore"]').trigger('click');
    expect(view.emitted('restore')).toHaveLength(1);
    expect(view.get('[data-folder-badge]').text()).toBe('Trash');
  });

  it('shows the original in the page with the subject as text when no window opens', async () => {
    vi.spyOn(window, 'open').mockReturnValue(null);
    const view = mountView([message('m1', { subject: '<img src=x onerror=alert(1)>' })]);
    await view.get('[data-more]').trigger('click');
    await view.get('[data-show-original]').trigger('click');
    const original = view.get('[data-original]');
    expect(original.get('h2').text()).toBe('Original: <img src=x onerror=alert(1)>');
    expect(original.find('img').exists()).toBe(false);
    expect(original.get('pre').text()).toContain('Subject: <img src=x onerror=alert(1)>');
  });

  it('closes the more menu on any click elsewhere', async () => {
    const view = mountView(conversation(1));
    await view.get('[data-more]').trigger('click');
    expect(view.find('[data-more-menu]').exists()).toBe(true);
    document.body.click();
    await nextTick();
    expect(view.find('[data-more-menu]').exists()).toBe(false);

    // Clicks that stop at the header's own buttons close it too.
    await view.get('[data-more]').trigger('click');
    await view.get('[data-star]').trigger('click');
    expect(view.find('[data-more-menu]').exists()).toBe(false);
  });
});

describe('labels from the toolbar', () => {
  it('reports each failure and no success when any label failed', async () => {
    const actions = { applyLabel: vi.fn(async (_b: string, _m: string, slug: string) => (slug === 'bad' ? Promise.reject(new Error('Quota reached')) : {})), removeLabel: vi.fn() };
    const view = mountView(conversation(2), {}, actions);
    await view.get('[data-action="label"]').trigger('click');
    view.findComponent({ name: 'LabelPicker' }).vm.$emit('apply', ['good', 'bad']);
    await flushPromises();
    expect(actions.applyLabel.mock.calls.map((c) => c.slice(1))).toEqual([['m2', 'good'], ['m2', 'bad']]);
    expect(toasts()).toEqual(['error:Label failed / Quota reached']);

    useToast().clear();
    view.findComponent({ name: 'LabelPicker' }).vm.$emit('apply', ['good']);
    await flushPromises();
    expect(toasts()).toEqual(['success:Labels updated']);
  });
});

describe('attachments', () => {
  const png = (blobId: string, over: Partial<MailAttachment> = {}): MailAttachment => ({ blobId, filename: `${blobId}.png`, contentType: 'image/png', size: 1536, ...over });

  it('lists files with sizes, and fetches thumbnails for expanded messages only', async () => {
    files.set('old', new Blob(['o'], { type: 'image/png' }));
    files.set('new', new Blob(['n'], { type: 'image/png' }));
    const msgs = [message('m1', { attachments: [png('old')] }), message('m2', { attachments: [png('new'), { blobId: 'doc', filename: 'a.bin', contentType: 'application/zip', size: 0 }] })];
    const view = mountView(msgs);
    await flushPromises();
    expect(fetched).toEqual(['new']);
    expect(view.findAll('[data-attachment-size]').map((s) => s.text())).toEqual(['1.5 KB', 'zip']);
    expect(view.get('[data-attachment-card] img').attributes('src')).toMatch(/^blob:test\//);

    await view.get('[data-message-id="m1"]').trigger('click');
    await flushPromises();
    expect(fetched).toEqual(['new', 'old']);
  });

  it('previews a "pdf" as a PDF whatever type the service gave', async () => {
    files.set('pdf', new Blob(['<script>alert(1)</script>'], { type: 'text/html' }));
    let made: Blob | undefined;
    vi.mocked(URL.createObjectURL).mockImplementation((blob) => {
      made = blob as Blob;
      return 'blob:test/pdf';
    });
    const view = mountView([message('m1', { attachments: [{ blobId: 'pdf', filename: 'x.pdf', contentType: 'text/html', size: 20 }] })]);
    await view.get('[data-attachment-card] button').trigger('click');
    await flushPromises();
    expect(made?.type).toBe('application/pdf');
    expect(view.get('[data-pdf-frame]').attributes('src')).toBe('blob:test/pdf');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await nextTick();
    expect(view.find('[data-attachment-preview]').exists()).toBe(false);
    expect(revoked).toEqual(['blob:test/pdf']);
  });

  it('reports a failed download', async () => {
    const view = mountView([message('m1', { attachments: [{ blobId: 'gone', filename: 'a.zip', contentType: 'application/zip', size: 5 }] })]);
    await view.get('[data-attachment-download]').trigger('click');
    await flushPromises();
    expect(toasts()).toEqual(['error:Download failed / no file gone']);
  });

  it('shows inline images from their parts and releases every URL when the conversation changes', async () => {
    files.set('logo', new Blob(['l'], { type: 'image/png' }));
    const msgs = [
      message('m1', {
        bodyHtml: '<p>Hi</p><img src="cid:logo@x.test">',
        attachments: [png('logo', { disposition: 'inline', contentId: '<LOGO@X.TEST>' })],
      }),
    ];
    const view = mountView(msgs);
    await flushPromises();
    expect(view.findAll('[data-attachment-card]')).toHaveLength(0);
    const body = view.get('[data-html-body]').text();
    expect(body).toMatch(/<img src="blob:test\/\d+">/);
    const url = /blob:test\/\d+/.exec(body)![0];

    await view.setProps({ threadMessages: conversation(1, 'other') });
    expect(revoked).toContain(url);
  });
});

describe('banners', () => {
  it('blocks remote images until "Load images" for that message', async () => {
    const view = mountView([message('m1', { bodyHtml: '<img src="https://t.test/p.png">' })]);
    await nextTick();
    expect(view.get('[data-images-banner]').text()).toContain('External images are blocked to protect your privacy.');
    expect(view.get('[data-html-body]').attributes('data-load-images')).toBe('false');
    await view.get('[data-load-images]').trigger('click');
    expect(view.find('[data-images-banner]').exists()).toBe(false);
    expect(view.get('[data-html-body]').attributes('data-load-images')).toBe('true');
  });

  it('follows what the body reports, not the look of the HTML', async () => {
    const blocked = mountView([message('m1', { bodyHtml: '<table background="https://t.test/bg.png"><tr><td>x</td></tr></table>' })]);
    const nothingBlocked = mountView([message('m2', { bodyHtml: '<p>see <img src="https://elsewhere.test/a.png"></p>' })]);
    await nextTick();
    expect(blocked.find('[data-images-banner]').exists()).toBe(true);
    expect(nothingBlocked.find('[data-images-banner]').exists()).toBe(false);
  });

  it('sends a read receipt and keeps the banner when sending fails', async () => {
    const sendMdn = vi.spyOn(mailApi, 'sendMdn').mockRejectedValueOnce(new ApiError('Offline', 503)).mockResolvedValueOnce({ message: 'ok' });
    const view = mountView([message('m1', { headers: { 'disposition-notification-to': 'ann@x.test' } })]);
    await view.get('[data-send-receipt]').trigger('click');
    await flushPromises();
    expect(toasts()).toEqual(['error:Read receipt / Offline']);
    expect(view.find('[data-receipt-banner]').exists()).toBe(true);

    await view.get('[data-send-receipt]').trigger('click');
    await flushPromises();
    expect(sendMdn).toHaveBeenLastCalledWith('box', { originalMessageId: '<m1@x.test>', dispositionNotificationTo: 'ann@x.test', originalSubject: 'Plans' });
    expect(view.find('[data-receipt-banner]').exists()).toBe(false);
    expect(toasts()).toContain('success:Read receipt sent');
  });

  it('sends one receipt for two presses while the first is on its way', async () => {
    let answer: (value: { message: string }) => void = () => {};
    const sendMdn = vi.spyOn(mailApi, 'sendMdn').mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const view = mountView([message('m1', { headers: { 'disposition-notification-to': 'ann@x.test' } })]);
    await view.get('[data-send-receipt]').trigger('click');
    await nextTick();
    expect(view.get('[data-send-receipt]').attributes('aria-busy')).toBe('true');
    await view.get('[data-send-receipt]').trigger('click');
    answer({ message: 'ok' });
    await flushPromises();
    expect(sendMdn).toHaveBeenCalledTimes(1);
    expect(view.find('[data-receipt-banner]').exists()).toBe(false);
  });

  it('offers no receipt for a message the service marks as answered with one', () => {
    const view = mountView([message('m1', { headers: { 'disposition-notification-to': 'ann@x.test' }, mdnSent: true })]);
    expect(view.find('[data-receipt-banner]').exists()).toBe(false);
  });
});

describe('invitations', () => {
  const ics = (organizer: string) =>
    [
      'BEGIN:VCALENDAR',
      'METHOD:REQUEST',
      'BEGIN:VEVENT',
      'UID:ev-1',
      'SUMMARY:Roadmap',
      'DTSTART:20260310T090000Z',
      'DTEND:20260310T100000Z',
      organizer,
      'ATTENDEE;CN=Me:mailto:me@x.test',
      'END:VEVENT',
      'END:VCALENDAR',
    ].join('\r\n');

  function mountInvite(organizer = 'ORGANIZER;CN=Org:mailto:org@x.test') {
    vi.spyOn(mailApi, 'downloadAttachment').mockResolvedValue({ blob: new Blob([ics(organizer)]), contentType: 'text/calendar' });
    const rsvp = vi.spyOn(mailApi, 'sendCalendarRsvp').mockResolvedValue({ message: 'sent' });
    const calendars = vi.spyOn(mailApi, 'getCalendars').mockResolvedValue({ calendars: [{ id: 'c2' }, { id: 'c1', isDefault: true }] });
    const create = vi.spyOn(mailApi, 'createCalendarEvent').mockResolvedValue({});
    const view = mountView([message('m1', { attachments: [{ blobId: 'inv', filename: 'invite.ics', contentType: 'TEXT/CALENDAR; method=REQUEST', size: 300 }] })]);
    return { view, rsvp, calendars, create };
  }

  it('refuses an RSVP without an organizer', async () => {
    const { view, rsvp } = mountInvite('X-NOTHING:1');
    await flushPromises();
    await view.get('[data-rsvp="ACCEPTED"]').trigger('click');
    await flushPromises();
    expect(rsvp).not.toHaveBeenCalled();
    expect(toasts()).toEqual(['error:RSVP / This invite has no organizer to reply to.']);
  });

  it('accepts, then adds the event to the default calendar once and silently', async () => {
    const { view, rsvp, create } = mountInvite();
    await flushPromises();
    expect(view.get('[data-invite-summary]').text()).toBe('Roadmap');
    await view.get('[data-rsvp="ACCEPTED"]').trigger('click');
    await flushPromises();
    expect(rsvp.mock.calls[0][1]).toMatchObject({ uid: 'ev-1', partstat: 'ACCEPTED', organizerEmail: 'org@x.test', timeZone: 'Etc/UTC' });
    expect(create).toHaveBeenCalledTimes(1);
    expect(create.mock.calls[0].slice(0, 2)).toEqual(['box', 'c1']);
    expect(create.mock.calls[0][2]).toMatchObject({ title: 'Roadmap', durationMinutes: 60, participants: [{ name: 'Me', email: 'me@x.test' }] });
    expect(toasts()).toEqual(['success:Accepted sent / org@x.test']);
    expect(view.get('[data-invite-status]').text()).toBe('Accepted · reply sent to org@x.test');

    await view.get('[data-rsvp="TENTATIVE"]').trigger('click');
    await flushPromises();
    expect(create).toHaveBeenCalledTimes(1);
  });

  it('a calendar list that failed to load is not taken for a mailbox without calendars', async () => {
    const { view, calendars, create } = mountInvite();
    calendars.mockRejectedValueOnce(new ApiError('Calendar store offline', 503));
    await flushPromises();
    await view.get('[data-invite-add]').trigger('click');
    await flushPromises();
    expect(toasts()).toEqual(['error:Add failed / Calendar store offline']);
    expect(create).not.toHaveBeenCalled();
    // Asked again on the next press.
    await view.get('[data-invite-add]').trigger('click');
    await flushPromises();
    expect(create.mock.calls[0].slice(0, 2)).toEqual(['box', 'c1']);
  });

  it('says so when the answer went out but the event could not be added to the calendar', async () => {
    const { view, create } = mountInvite();
    create.mockRejectedValue(new ApiError('Calendar is read-only', 403));
    await flushPromises();
    await view.get('[data-rsvp="ACCEPTED"]').trigger('click');
    await flushPromises();
    expect(toasts()).toEqual(['success:Accepted sent / org@x.test', 'error:Add failed / Calendar is read-only']);
    expect(view.get('[data-invite-status]').text()).toBe('Accepted · reply sent to org@x.test');
    // Not added: the button can be pressed again.
    expect(view.get('[data-invite-add]').attributes('disabled')).toBeUndefined();
  });

  it.each([
    // The reply shows in Sent once the page has loaded again, if it went.
    ['an RSVP', (view: ReturnType<typeof mountView>) => view.get('[data-rsvp="ACCEPTED"]').trigger('click'), 'warning:No answer from the mail service / It may have made the change all the same: what you see now is what it holds.'],
    // The service marks a message whose receipt went: the page shows that mark once it has loaded again.
    ['a read receipt', (view: ReturnType<typeof mountView>) => view.get('[data-send-receipt]').trigger('click'), 'warning:No answer from the mail service / It may have made the change all the same: what you see now is what it holds.'],
  ])('says no answer came for %s whose answer was lost, rather than that it failed', async (_label, press, told) => {
    const lost = Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    vi.spyOn(mailApi, 'sendCalendarRsvp').mockRejectedValue(lost);
    vi.spyOn(mailApi, 'sendMdn').mockRejectedValue(lost);
    vi.spyOn(mailApi, 'downloadAttachment').mockResolvedValue({ blob: new Blob([ics('ORGANIZER;CN=Org:mailto:org@x.test')]), contentType: 'text/calendar' });
    const view = mountView([message('m1', {
      headers: { 'disposition-notification-to': 'ann@x.test' },
      attachments: [{ blobId: 'inv', filename: 'invite.ics', contentType: 'text/calendar', size: 300 }],
    })]);
    await flushPromises();
    await press(view);
    await flushPromises();
    expect(toasts()).toEqual([told]);
  });

  it('declines without adding the event', async () => {
    const { view, rsvp, create } = mountInvite();
    await flushPromises();
    await view.get('[data-rsvp="DECLINED"]').trigger('click');
    await flushPromises();
    expect(rsvp).toHaveBeenCalledTimes(1);
    expect(create).not.toHaveBeenCalled();
  });
});

describe('invitation arriving with the body', () => {
  it('looks at a message again once its attachments are known', async () => {
    const download = vi
      .spyOn(mailApi, 'downloadAttachment')
      .mockResolvedValue({ blob: new Blob(['BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Late\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR']), contentType: 'text/calendar' });
    const msgs = reactive([message('m1', { hasAttachments: true, attachments: undefined })]);
    const view = mountView(msgs);
    await flushPromises();
    expect(download).not.toHaveBeenCalled();
    msgs[0].attachments = [{ blobId: 'inv', filename: '', contentType: 'text/calendar', size: 90 }];
    await flushPromises();
    expect(download).toHaveBeenCalledWith('box', 'inv', 'invite.ics');
    expect(view.get('[data-invite-summary]').text()).toBe('Late');
  });
});

describe('reply slot and bodies', () => {
  it('renders the reply slot under expanded messages, hides that reply bar and scrolls the open reply into view', async () => {
    vi.useFakeTimers();
    const scrolled = vi.fn();
    const original = HTMLElement.prototype.scrollIntoView;
    HTMLElement.prototype.scrollIntoView = scrolled;
    try {
      const view = mount(MailEmailView, {
        props: { threadMessages: conversation(2), currentMailbox: 'me@x.test', mailboxId: 'box', replyingToMsgId: null },
        slots: { reply: `<template #reply="{ message }"><p class="reply-slot">reply to {{ message._id }}</p></template>` },
        global: { plugins: [i18n] },
      });
      expect(view.findAll('.reply-slot').map((s) => s.text())).toEqual(['reply to m2']);
      await view.setProps({ replyingToMsgId: 'm2' });
      expect(view.get('[data-message-id="m2"]').find('[data-reply-bar]').exists()).toBe(false);
      await vi.advanceTimersByTimeAsync(49);
      expect(scrolled).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'center' });
    } finally {
      HTMLElement.prototype.scrollIntoView = original;
      vi.useRealTimers();
    }
  });

  it.each([
    ['a loading body without a cached one', { bodyText: '', bodyHtml: '' }, new Set(['m1']), '[data-body-loading]'],
    ['plain text', { bodyText: 'line one\n  line two', bodyHtml: '' }, new Set<string>(), '[data-body-text]'],
    ['only the preview', { bodyText: '', bodyHtml: '' }, new Set<string>(), '[data-body-preview]'],
  ])('shows %s', (_name, over, loading, selector) => {
    const view = mountView([message('m1', over)], { loadingBodyIds: loading });
    expect(view.find(selector).exists()).toBe(true);
    if (selector === '[data-body-loading]') expect(view.findAll(`${selector} > div`)).toHaveLength(7);
  });

  it('writes Show Original into a new window as text, titled by the subject', async () => {
    const doc = document.implementation.createHTMLDocument('');
    const win = { document: doc, opener: {}, close: vi.fn() };
    vi.spyOn(window, 'open').mockReturnValue(win as unknown as Window);
    const view = mountView([message('m1', { subject: '</title><script>x()</script>' })]);
    await view.get('[data-more]').trigger('click');
    await view.get('[data-show-original]').trigger('click');
    expect(doc.title).toBe('Original: </title><script>x()</script>');
    expect(doc.querySelector('script')).toBeNull();
    expect(doc.querySelector('pre')!.textContent).toContain('Subject: </title><script>x()</script>');
    expect(win.opener).toBeNull();
    expect(view.find('[data-original]').exists()).toBe(false);
  });
});
