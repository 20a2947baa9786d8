import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createShortcutHandler, isTypingTarget, type MailShortcutOptions } from './mail-shortcuts';

type Calls = string[];

function options(calls: Calls, enabled = true): MailShortcutOptions {
  const named = (name: string) => () => void calls.push(name);
  return {
    isEnabled: () => enabled,
    compose: named('compose'),
    focusSearch: named('focusSearch'),
    openHelp: named('openHelp'),
    goToFolder: (slug) => void calls.push(`goToFolder:${slug}`),
    archive: named('archive'),
    delete: named('delete'),
    spam: named('spam'),
    reply: named('reply'),
    replyAll: named('replyAll'),
    forward: named('forward'),
    prev: named('prev'),
    next: named('next'),
    open: named('open'),
    select: named('select'),
    cycleStar: named('cycleStar'),
    markRead: named('markRead'),
    markUnread: named('markUnread'),
    undo: named('undo'),
    mute: named('mute'),
    openSnooze: named('openSnooze'),
    openLabelPicker: named('openLabelPicker'),
    openMoveTo: named('openMoveTo'),
    toggleImportant: (direction) => void calls.push(`toggleImportant:${direction}`),
  };
}

function press(handler: ReturnType<typeof createShortcutHandler>, key: string, extra: Partial<KeyboardEvent> = {}) {
  const event = { key, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, target: document.body, preventDefault: vi.fn(), ...extra };
  handler.handle(event as unknown as KeyboardEvent);
  return event.preventDefault;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('single keys', () => {
  it.each([
    ['c', {}, 'compose'],
    ['/', {}, 'focusSearch'],
    ['?', { shiftKey: true }, 'openHelp'],
    ['k', {}, 'prev'],
    ['j', {}, 'next'],
    ['o', {}, 'open'],
    ['Enter', {}, 'open'],
    ['e', {}, 'archive'],
    ['#', {}, 'delete'],
    ['!', {}, 'spam'],
    ['r', {}, 'reply'],
    ['a', {}, 'replyAll'],
    ['f', {}, 'forward'],
    ['+', {}, 'toggleImportant:1'],
    ['=', {}, 'toggleImportant:1'],
    ['-', {}, 'toggleImportant:-1'],
    ['_', {}, 'toggleImportant:-1'],
    ['I', { shiftKey: true }, 'markRead'],
    ['U', { shiftKey: true }, 'markUnread'],
    ['s', {}, 'cycleStar'],
  ])('%s runs %s and takes the key press', (key, extra, expected) => {
    const calls: Calls = [];
    const prevented = press(createShortcutHandler(options(calls)), key, extra);
    expect(calls).toEqual([expected]);
    expect(prevented).toHaveBeenCalled();
  });

  it.each([
    ['E', {}],
    ['?', {}],
    ['I', {}],
    ['i', {}],
    ['e', { ctrlKey: true }],
    ['e', { metaKey: true }],
    ['e', { altKey: true }],
    ['constructor', {}],
    // Keys the workspace has no action for keep their default.
    ['x', {}],
    ['m', {}],
    ['b', {}],
    ['l', {}],
    ['v', {}],
    ['z', {}],
  ])('%s %j does nothing', (key, extra) => {
    const calls: Calls = [];
    const prevented = press(createShortcutHandler(options(calls)), key, extra);
    expect(calls).toEqual([]);
    expect(prevented).not.toHaveBeenCalled();
  });

  it('a missing function makes its key do nothing', () => {
    const calls: Calls = [];
    const handler = createShortcutHandler({ isEnabled: () => true, compose: () => void calls.push('compose') });
    press(handler, 'e');
    press(handler, 'c');
    expect(calls).toEqual(['compose']);
  });

  it('while switched off only Shift+? opens the help', () => {
    const calls: Calls = [];
    const handler = createShortcutHandler(options(calls, false));
    press(handler, 'e');
    press(handler, 'g');
    press(handler, 'i');
    const prevented = press(handler, '?', { shiftKey: true });
    expect(calls).toEqual(['openHelp']);
    expect(prevented).toHaveBeenCalled();
  });
});

describe('the "g" chord', () => {
  it.each([
    ['i', 'inbox'],
    ['s', 'starred'],
    ['t', 'sent'],
    ['d', 'drafts'],
    ['a', 'archive'],
    ['I', 'inbox'],
  ])('g then %s goes to %s', (key, slug) => {
    const calls: Calls = [];
    const handler = createShortcutHandler(options(calls));
    press(handler, 'g');
    vi.advanceTimersByTime(1100);
    press(handler, key);
    expect(calls).toEqual([`goToFolder:${slug}`]);
  });

  it('expires after 1200 ms: "i" alone then does nothing', () => {
    const calls: Calls = [];
    const handler = createShortcutHandler(options(calls));
    press(handler, 'g');
    vi.advanceTimersByTime(1300);
    press(handler, 'i');
    expect(calls).toEqual([]);
  });

  it('an unknown second key ends the chord and does nothing else', () => {
    const calls: Calls = [];
    const handler = createShortcutHandler(options(calls));
    press(handler, 'g');
    const prevented = press(handler, 'x');
    press(handler, 'e');
    expect(calls).toEqual(['archive']);
    expect(prevented).not.toHaveBeenCalled();
  });

  it('is dropped when the listener goes away', () => {
    const calls: Calls = [];
    const handler = createShortcutHandler(options(calls));
    press(handler, 'g');
    handler.dispose();
    press(handler, 'i');
    expect(calls).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('typing targets', () => {
  it.each([
    ['<input id="t">', true],
    ['<textarea id="t"></textarea>', true],
    ['<select id="t"></select>', true],
    ['<div contenteditable="true"><p id="t">x</p></div>', true],
    ['<div data-kbd-disabled><button id="t">x</button></div>', true],
    ['<div class="composer" data-kbd-disabled><span id="t">x</span></div>', true],
    ['<button id="t">x</button>', false],
    ['<div contenteditable="false"><p id="t">x</p></div>', false],
  ])('%s → %s', (html, typing) => {
    document.body.innerHTML = html;
    const target = document.getElementById('t');
    expect(isTypingTarget(target)).toBe(typing);
    const calls: Calls = [];
    press(createShortcutHandler(options(calls)), 'e', { target } as Partial<KeyboardEvent>);
    expect(calls).toEqual(typing ? [] : ['archive']);
  });
});

describe('keys held by another surface', () => {
  it.each([
    ['a focused button, Enter', '<button id="t">Undo</button>', 'Enter', []],
    ['a focused link, Enter', '<a id="t" href="#x">open</a>', 'Enter', []],
    ['a focused role button, Enter', '<div id="t" role="button" tabindex="0">x</div>', 'Enter', []],
    ['a focused button, e', '<button id="t">Undo</button>', 'e', ['archive']],
    ['the page, Enter', '<p id="t">x</p>', 'Enter', ['open']],
    ['inside a dialog', '<div role="dialog"><p id="t">x</p></div>', 'e', []],
    ['inside a menu', '<ul role="menu"><li id="t">x</li></ul>', '#', []],
    ['inside a list box', '<ul role="listbox"><li id="t">x</li></ul>', 'e', []],
    ['the page behind an open modal dialog', '<p id="t">x</p><div role="dialog" aria-modal="true"></div>', 'e', []],
    ['the page behind a modal, Shift+?', '<p id="t">x</p><div role="alertdialog" aria-modal="true"></div>', '?', []],
  ])('%s: %s → %j', (_name, html, key, expected) => {
    document.body.innerHTML = html;
    const target = document.getElementById('t');
    const calls: Calls = [];
    const prevented = press(createShortcutHandler(options(calls)), key, { target, shiftKey: key === '?' } as Partial<KeyboardEvent>);
    expect(calls).toEqual(expected);
    expect(prevented).toHaveBeenCalledTimes(expected.length);
  });
});
