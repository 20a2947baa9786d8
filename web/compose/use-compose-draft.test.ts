import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, reactive } from 'vue';
import { mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import type { ComposeWindowEmit, ComposeWindowProps } from './compose-window-props';
import { useComposeDraft } from './use-compose-draft';
import { useComposeMessage } from './use-compose-message';

const BASE: Required<ComposeWindowProps> = {
  from: 'dana@velmora.test',
  signature: '',
  signatureMode: 'manual',
  initialTo: [],
  initialCc: [],
  initialBcc: [],
  initialSubject: 'Plans',
  initialBody: '<p>Hi</p>',
  minimized: false,
  maximized: false,
  rightOffset: 24,
  mailboxId: 'mb1',
  identityId: '',
  initialDraftId: 'd1',
  sendResetNonce: 0,
  initialAttachments: [],
  requestReadReceipt: false,
  plainText: false,
  unsaved: false,
  savedRevision: 0,
};

let wrapper: VueWrapper | undefined;

/** The draft side of a window opened on a stored draft, and the events it emits. */
function setup() {
  const values = reactive({ ...BASE });
  const emitted: Array<[string, ...unknown[]]> = [];
  let parts!: { message: ReturnType<typeof useComposeMessage>; draft: ReturnType<typeof useComposeDraft> };
  const Host = defineComponent({
    setup() {
      const message = useComposeMessage(values);
      const emit = ((event: string, ...args: unknown[]) => emitted.push([event, ...args])) as ComposeWindowEmit;
      parts = { message, draft: useComposeDraft(values, emit, message) };
      return () => h('div');
    },
  });
  wrapper = mount(Host, { global: { plugins: [i18n] } });
  const events = (name: string) => emitted.filter(([event]) => event === name).map(([, payload]) => payload);
  return { ...parts, values, events };
}

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
});

describe('compose draft', () => {
  it('counts as saved only up to the save the service stored, whatever order the answers come in', async () => {
    vi.useFakeTimers();
    const { message, draft, values, events } = setup();
    message.body.value = '<p>first</p>';
    draft.save();
    vi.advanceTimersByTime(800);
    message.body.value = '<p>second</p>';
    draft.save();
    expect(events('save-draft').map((saved) => (saved as { revision: number }).revision)).toEqual([1, 2]);

    // The first save is stored: what came after it is still unsaved.
    values.savedRevision = 1;
    await nextTick();
    expect(draft.dirty.value).toBe(true);
    values.savedRevision = 2;
    await nextTick();
    expect(draft.dirty.value).toBe(false);
    // A late answer for the older save does not take the window back to it.
    values.savedRevision = 1;
    await nextTick();
    expect(draft.dirty.value).toBe(false);
  });

  it('reports an edit still held back at once when the page goes away, and nothing once the window is closed', async () => {
    vi.useFakeTimers();
    const { message, events } = setup();
    window.dispatchEvent(new Event('pagehide'));
    expect(events('context-update')).toEqual([]);

    message.subject.value = 'Plans v2';
    await nextTick();
    window.dispatchEvent(new Event('pagehide'));
    expect(events('context-update')).toEqual([{ to: [], cc: [], bcc: [], subject: 'Plans v2', body: '<p>Hi</p>' }]);
    // The report went out: the timer does not send it twice.
    vi.advanceTimersByTime(500);
    expect(events('context-update')).toHaveLength(1);

    message.subject.value = 'Plans v3';
    await nextTick();
    wrapper!.unmount();
    wrapper = undefined;
    window.dispatchEvent(new Event('pagehide'));
    vi.advanceTimersByTime(500);
    expect(events('context-update')).toHaveLength(1);
  });
});
