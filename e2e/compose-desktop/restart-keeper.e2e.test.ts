// Typed text survives an app restart: in the program's own window under Xvfb, signed in to the
// development mail service, a compose window (a sender that is not the default, a recipient, a
// subject, a body, a file) and an inline reply are written, the shell quits, and the same profile
// starts again: both are back on screen, counted as unsaved.
import { describe, expect, it } from 'vitest';
import type { PageInspector } from '../app/webkit-devtools';
import { artifactsFolder } from '../harness/artifacts';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { desktopSuite, signInDesktop } from '../archive/desktop-session';
import { storedOnDisk, until } from '../harness/desktop-waits';

const ARTIFACTS = artifactsFolder('compose-desktop');
const [DEMO, ALEX] = DEMO_ACCOUNTS;
const SUPPORT_ADDRESS = 'dana.support@velmora.test';
const CONVERSATION = 'Desktop keeper: venue';
const WINDOW_SUBJECT = 'Written before the restart';
const WINDOW_TEXT = 'Window text typed in the desktop app.';
const REPLY_TEXT = 'Reply text typed in the desktop app.';

const RAW = [
  `From: Alex Morgan <${ALEX.email}>`,
  `To: ${DEMO.email}`,
  `Subject: ${CONVERSATION}`,
  'Message-ID: <desktop-keeper-venue@velmora.test>',
  'Content-Type: text/plain; charset=utf-8',
  '',
  'Which venue do we book?',
  '',
].join('\r\n');

const js = (value: unknown) => JSON.stringify(value);

/** Clicks the first element matching the selector (and holding the text, when given). */
function click(inspector: PageInspector, selector: string, text = ''): Promise<boolean> {
  return inspector.evaluate<boolean>(`(() => {
    const element = [...document.querySelectorAll(${js(selector)})].find((entry) => entry.textContent.includes(${js(text)}));
    if (!element) return false;
    element.click();
    return true;
  })()`);
}

/** Types into an input the way the page listens for it. */
function fill(inspector: PageInspector, selector: string, value: string): Promise<boolean> {
  return inspector.evaluate<boolean>(`(() => {
    const input = document.querySelector(${js(selector)});
    if (!input) return false;
    input.value = ${js(value)};
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
}

/** Writes into a rich-text editor: the editor takes the change as the user's. */
function writeEditor(inspector: PageInspector, selector: string, text: string): Promise<boolean> {
  return inspector.evaluate<boolean>(`(() => {
    const editor = document.querySelector(${js(selector)});
    if (!editor) return false;
    editor.focus();
    editor.insertAdjacentHTML('afterbegin', ${js(`<p>${text}</p>`)});
    return true;
  })()`);
}

const windowState = `(() => {
  const win = [...document.querySelectorAll('.compose-window')].find((entry) => entry.querySelector('.compose-title')?.textContent.includes(${js(WINDOW_SUBJECT)}));
  if (!win) return null;
  return {
    to: [...win.querySelectorAll('.compose-to .recipient-chip')].map((chip) => chip.getAttribute('data-email')),
    sender: win.querySelector('.send-as-button')?.textContent.trim() ?? '',
    body: win.querySelector('.ql-editor')?.textContent ?? '',
    files: [...win.querySelectorAll('.compose-attachment')].map((chip) => [chip.querySelector('.compose-attachment-name')?.textContent, chip.getAttribute('data-status')]),
    saveEnabled: !win.querySelector('.compose-save')?.disabled,
  };
})()`;

describe('typed text kept through an app restart', () => {
  const suite = desktopSuite(async (control) => {
    await control.addMessage({ mailbox: DEMO.email, rawBase64: Buffer.from(RAW).toString('base64') });
  });

  it('brings back a compose window with its sender and file, and an inline reply, after the shell quits and starts again', async () => {
    const first = await suite.launch();
    await signInDesktop(first.inspector);
    const home = first.profile.env.HOME;

    // A compose window: recipient, the support sender, subject, body and a file.
    expect(await click(first.inspector, '[data-testid="accounts-tree"] [data-action="compose"], .sidebar-compose')).toBe(true);
    await first.inspector.waitFor(`document.querySelector('.compose-window .ql-editor') !== null`, 90_000);
    await fill(first.inspector, '.compose-window .compose-to input', ALEX.email);
    await first.inspector.evaluate(`document.querySelector('.compose-window .compose-to input').dispatchEvent(new KeyboardEvent('keydown', { key: ',', bubbles: true, cancelable: true }))`);
    await first.inspector.waitFor(`document.querySelector('.compose-window .compose-to .recipient-chip') !== null`);
    await first.inspector.waitFor(`document.querySelector('.compose-window .send-as-button') !== null`);
    await click(first.inspector, '.compose-window .send-as-button');
    await first.inspector.waitFor(`[...document.querySelectorAll('.send-as-entry')].some((entry) => entry.textContent.includes(${js(SUPPORT_ADDRESS)}))`);
    await click(first.inspector, '.send-as-entry', SUPPORT_ADDRESS);
    await fill(first.inspector, '.compose-window .compose-subject', WINDOW_SUBJECT);
    await writeEditor(first.inspector, '.compose-window .ql-editor', WINDOW_TEXT);
    await first.inspector.evaluate(`(() => {
      const input = document.querySelector('.compose-window .compose-file-input');
      const files = new DataTransfer();
      files.items.add(new File(['step one\\n'], 'plan.txt', { type: 'text/plain' }));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    })()`);
    await first.inspector.waitFor(`document.querySelector('.compose-window .compose-attachment[data-status="ready"]') !== null`, 30_000);
    // The record follows the edits half a second after the last one.
    await first.inspector.waitFor(`(() => {
      const kept = localStorage.getItem('compose_windows_v1') ?? '';
      return kept.includes('plan.txt') && kept.includes(${js(WINDOW_TEXT)}) && /"identityId":"[^"]+"/.test(kept);
    })()`);
    const before = await first.inspector.evaluate<{ sender: string }>(windowState);
    expect(before.sender).toContain(SUPPORT_ADDRESS);

    // An inline reply under the conversation.
    await first.inspector.waitFor(`[...document.querySelectorAll('.message-row[data-row-id]')].some((row) => row.textContent.includes(${js(CONVERSATION)}))`, 60_000);
    await click(first.inspector, '.message-row[data-row-id]', CONVERSATION);
    await first.inspector.waitFor(`[...document.querySelectorAll('[data-reply-bar] button')].some((button) => button.textContent.trim() === 'Reply')`, 60_000);
    await first.inspector.evaluate(`[...document.querySelectorAll('[data-reply-bar] button')].find((button) => button.textContent.trim() === 'Reply').click()`);
    await first.inspector.waitFor(`document.querySelector('.mail-reply-inline .ql-editor') !== null`, 60_000);
    await writeEditor(first.inspector, '.mail-reply-inline .ql-editor', REPLY_TEXT);
    await first.inspector.waitFor(`(localStorage.getItem('velmora.composer.replies') ?? '').includes(${js(REPLY_TEXT)})`);

    // The engine writes local storage to disk a moment later: the app quits once it has.
    await until(() => storedOnDisk(home, WINDOW_TEXT) && storedOnDisk(home, REPLY_TEXT), 'the typed text in local storage on disk');
    first.inspector.close();
    first.run.signal('SIGTERM');
    expect((await first.run.exited).code).toBe(0);

    const second = await suite.launch();
    await second.inspector.waitFor(`location.pathname === '/webmail' && document.querySelector('.message-row[data-row-id]') !== null`, 90_000);
    await second.inspector.waitFor(`${windowState} !== null && ${windowState}.files.length > 0 && ${windowState}.body.includes(${js(WINDOW_TEXT)})`, 90_000);
    const restored = await second.inspector.evaluate<{ to: string[]; sender: string; body: string; files: string[][]; saveEnabled: boolean }>(windowState);
    expect(restored.to).toEqual([ALEX.email]);
    expect(restored.sender).toContain(SUPPORT_ADDRESS);
    expect(restored.files).toEqual([['plan.txt', 'ready']]);
    // Never saved to Drafts: it counts as unsaved.
    expect(restored.saveEnabled).toBe(true);
    await second.run.screenshot(`${ARTIFACTS}restored-window-after-restart.png`);

    // The window steps aside for the reading pane's picture.
    await click(second.inspector, '.compose-window .compose-minimize');
    await click(second.inspector, '.message-row[data-row-id]', CONVERSATION);
    await second.inspector.waitFor(`(document.querySelector('.mail-reply-inline .ql-editor')?.textContent ?? '').includes(${js(REPLY_TEXT)})`, 60_000);
    await second.inspector.waitFor(`document.querySelector('.compose-window')?.getBoundingClientRect().height < 80`);
    await second.run.screenshot(`${ARTIFACTS}restored-reply-after-restart.png`);
    // The page's own errors (the web font's host is out of reach in the sandbox: a network entry).
    expect(second.inspector.console.filter((entry) => entry.level === 'error' && entry.source !== 'network')).toEqual([]);
    // Two starts, a sign-in and the typing: over three and a half minutes at a load of 80.
  }, 420_000);
});
