import { nextTick, reactive } from 'vue';
import { describe, expect, it, vi } from 'vitest';
import { message } from '@/data/offline/test-fixture';
import type { MailMessage } from '@/data/offline';
import { useInboxOpening } from './inbox-opening';

function setup(start: { activeFolder: string; messages: MailMessage[] }) {
  const view = reactive(start);
  const services = {
    view: () => view,
    replaceQuery: vi.fn(),
    loadSelectedFolder: vi.fn(),
    openMessage: vi.fn(),
  };
  return { view, services, opening: useInboxOpening(services) };
}

const at = '2026-03-02T09:00:00Z';

describe('opening a notified inbox message', () => {
  it('switches from Sent to the inbox and opens the message once the loaded list holds it', async () => {
    const { view, services, opening } = setup({ activeFolder: 'sent', messages: [message('s1', 'sent', at)] });
    opening.openInboxMessage('m9');
    expect(services.replaceQuery).toHaveBeenCalledWith({ folder: 'inbox', msg: 'm9' });
    expect(view.activeFolder).toBe('inbox');
    expect(services.loadSelectedFolder).toHaveBeenCalledWith('inbox');
    expect(services.openMessage).not.toHaveBeenCalled();
    view.messages = [message('m1', 'inbox', at)];
    await nextTick();
    expect(services.openMessage).not.toHaveBeenCalled();
    view.messages = [message('m9', 'inbox', at), message('m1', 'inbox', at)];
    await nextTick();
    view.messages = [...view.messages];
    await nextTick();
    expect(services.openMessage).toHaveBeenCalledTimes(1);
    expect(services.openMessage).toHaveBeenCalledWith('m9');
  });

  it('opens at once when the stored inbox already holds it', () => {
    const { services, opening } = setup({ activeFolder: 'inbox', messages: [message('m9', 'inbox', at)] });
    opening.openInboxMessage('m9');
    expect(services.openMessage).toHaveBeenCalledWith('m9');
  });

  it('gives up when the user leaves the inbox first, and a second click replaces the first', async () => {
    const { view, services, opening } = setup({ activeFolder: 'sent', messages: [] });
    opening.openInboxMessage('m1');
    opening.openInboxMessage('m2');
    view.messages = [message('m1', 'inbox', at), message('m2', 'inbox', at)];
    await nextTick();
    expect(services.openMessage.mock.calls).toEqual([['m2']]);

    opening.openInboxMessage('m3');
    view.activeFolder = 'archive';
    await nextTick();
    view.activeFolder = 'inbox';
    view.messages = [message('m3', 'inbox', at)];
    await nextTick();
    expect(services.openMessage.mock.calls).toEqual([['m2']]);
  });
});
