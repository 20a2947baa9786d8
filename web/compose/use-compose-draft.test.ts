import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { useComposeDraft } from './use-compose-draft';
import { useComposeMessage } from './use-compose-message';
import { closeWindows, runInWindow, windowValues } from './test-fixture';

/** The draft side of a window opened on a stored draft. */
function setup() {
  const values = windowValues({ initialTo: [], initialDraftId: 'd1' });
  const run = runInWindow((emit) => {
    const message = useComposeMessage(values);
    return { message, draft: useComposeDraft(values, emit, message, { identity: message.identity, attachments: () => [], uploads: () => [] }) };
  });
  const events = (name: string) => run.events(name).map(([payload]) => payload);
  return { ...run.result, values, events, close: run.close };
}

afterEach(() => {
  closeWindows();
  vi.useRealTimers();
});

describe('compose draft', () => {
  it('counts as saved what the record says the service stored, never an older save answered late', async () => {
    vi.useFakeTimers();
    const { message, draft, values, events } = setup();
    message.body.value = '<p>first</p>';
    draft.save();
    vi.advanceTimersByTime(800);
    message.body.value = '<p>second</p>';
    draft.save();
    const saves = events('save-draft') as { revision: number; state: string }[];
    expect(saves.map((saved) => saved.revision)).toEqual([1, 2]);

    // The first save is stored: what came after it is still unsaved.
    values.savedState = saves[0].state;
    await nextTick();
    expect(draft.dirty.value).toBe(true);
    values.savedState = saves[1].state;
    await nextTick();
    expect(draft.dirty.value).toBe(false);
  });

  it('reports an edit still held back at once when the page goes away, and nothing once the window is closed', async () => {
    vi.useFakeTimers();
    const { message, events, close } = setup();
    window.dispatchEvent(new Event('pagehide'));
    // Only the report of what counts as unchanged, made as the window opened.
    expect(events('context-update')).toHaveLength(1);

    message.subject.value = 'Plans v2';
    await nextTick();
    window.dispatchEvent(new Event('pagehide'));
    expect(events('context-update')[1]).toEqual({ to: [], cc: [], bcc: [], subject: 'Plans v2', body: '<p>Hi</p>', identityId: '', attachments: [], uploads: [] });
    // The report went out: the timer does not send it twice.
    vi.advanceTimersByTime(500);
    expect(events('context-update')).toHaveLength(2);

    message.subject.value = 'Plans v3';
    await nextTick();
    close();
    window.dispatchEvent(new Event('pagehide'));
    vi.advanceTimersByTime(500);
    expect(events('context-update')).toHaveLength(2);
  });
});
