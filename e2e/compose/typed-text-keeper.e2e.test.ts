// Typed text has one keeper: through the real mail page and editor, against the development mail
// service with its faults and delays, each way of leaving a compose window (with a file and a
// sender that is not the default) or an inline reply ends with the text on screen, in Drafts, or
// dropped only after the user was asked, and the screen says which.
import { describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { DEMO_ACCOUNTS, type FaultSpec } from '../harness/mail-service';
import { apiSignIn, mailboxApi, submitSignIn, useMailPage } from '../harness/mail-page';
import { storeSignedIn, type SignedInAccount } from '../harness/sign-in';
import { closeAllComposeWindows } from '../harness/compose-close';
import { artifactsFolder } from '../harness/artifacts';
import { endStateScreenshot } from '../harness/settled';

const ARTIFACTS = artifactsFolder('typed-text-keeper');
const [DEMO, ALEX] = DEMO_ACCOUNTS;
const SUPPORT_ADDRESS = 'dana.support@velmora.test';
const CONVERSATIONS = ['Keeper: venue', 'Keeper: budget', 'Keeper: agenda', 'Keeper: travel'];

interface ListRecord {
  filename: string;
  subject: string;
}

describe('typed text kept through every way of leaving, against the development mail service', () => {
  let demo: SignedInAccount;

  const mail = useMailPage({
    browser: { viewport: { width: 1400, height: 900 } },
    before: async (service) => {
      await service.setOptions({ holdField: 'undoSeconds' });
      demo = await apiSignIn(DEMO);
      const alex = await apiSignIn(ALEX);
      await mailboxApi(alex, '/settings', { method: 'PUT', body: { undoSendSeconds: 0 } });
      for (const subject of CONVERSATIONS) {
        await mailboxApi(alex, '/send', { method: 'POST', body: { to: DEMO.email, subject, html: `<p>${subject}?</p>` } });
      }
    },
    signIn: { timeout: 90_000, untilRows: true },
  });

  const page = () => mail.page;
  const win = () => page().locator('.compose-window').last();
  const toast = (text: string | RegExp) => page().locator('.toast-card', { hasText: text });
  const row = (subject: string) => page().locator('.message-row[data-row-id]', { hasText: subject }).first();
  const reply = () => page().locator('.mail-reply-inline');
  // Toasts and dialogs slide in: the picture shows them where they come to rest.
  const shoot = (name: string) => endStateScreenshot(page(), { path: `${ARTIFACTS}${name}.png` });

  async function drafts(): Promise<ListRecord[]> {
    return (await mailboxApi<{ messages: ListRecord[] }>(demo, '/messages?folder=Drafts&page=1&perPage=200')).messages;
  }

  async function draft(subject: string): Promise<Record<string, unknown> | undefined> {
    const record = (await drafts()).find((entry) => entry.subject === subject);
    if (!record) return undefined;
    return (await mailboxApi<{ message: Record<string, unknown> }>(demo, `/message?id=${encodeURIComponent(record.filename)}&folder=Drafts&peek=1`)).message;
  }

  /** A window with a recipient, the support sender, a subject, a body and a file, kept in its record. */
  async function writeWindow(subject: string): Promise<Locator> {
    await page().click('.sidebar-compose');
    const compose = win();
    await compose.locator('.ql-editor').waitFor({ timeout: 90_000 });
    await compose.locator('.compose-to input').fill(ALEX.email);
    await compose.locator('.compose-to input').press(',');
    await compose.locator('.send-as-button').click();
    await page().click(`.send-as-entry:has-text("${SUPPORT_ADDRESS}")`);
    await compose.locator('.compose-subject').fill(subject);
    await compose.locator('.ql-editor').click();
    await page().keyboard.press('Control+Home');
    await page().keyboard.type(`Body of ${subject}.`);
    await compose.locator('.compose-file-input').setInputFiles({ name: 'plan.txt', mimeType: 'text/plain', buffer: Buffer.from('step one\n') });
    await compose.locator('.compose-attachment[data-status="ready"]').waitFor();
    // The record follows the edits half a second after the last one.
    await expect.poll(() => page().evaluate(() => localStorage.getItem('compose_windows_v1') ?? '')).toContain('plan.txt');
    return compose;
  }

  /** The window is on screen with all it held, and counts as unsaved. */
  async function expectWindowBack(subject: string): Promise<void> {
    const back = page().locator('.compose-window').filter({ has: page().locator('.compose-title', { hasText: subject }) });
    await back.waitFor({ timeout: 60_000 });
    expect(await back.locator('.compose-to .recipient-chip').getAttribute('data-email')).toBe(ALEX.email);
    await expect.poll(() => back.locator('.ql-editor').textContent()).toContain(`Body of ${subject}.`);
    await expect.poll(() => back.locator('.send-as-button').textContent()).toContain(SUPPORT_ADDRESS);
    expect(await back.locator('.compose-attachment[data-status="ready"] .compose-attachment-name', { hasText: 'plan.txt' }).count()).toBe(1);
    expect(await back.locator('.compose-save').isEnabled()).toBe(true);
  }

  /** Waits until the service has seen a request of this method to a path holding this text. */
  async function serviceSaw(method: string, path: string, after: number): Promise<void> {
    await expect
      .poll(async () => (await mail.service.requestLog()).some((entry) => entry.seq > after && entry.method === method && entry.path.includes(path)), { timeout: 15_000 })
      .toBe(true);
  }

  async function lastSeq(): Promise<number> {
    return (await mail.service.requestLog()).reduce((max, entry) => Math.max(max, entry.seq), 0);
  }

  async function palette(command: string): Promise<void> {
    await page().evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page().keyboard.press('Control+K');
    await page().click(`[data-command="${command}"]`);
  }

  /** Switches account with a click on its avatar in the account rail, and waits for the reloaded page. */
  async function railSwitch(email: string): Promise<void> {
    await page().click(`[data-rail-account="${email}"]`);
    await page().locator(`[data-rail-account="${email}"].ring-2`).waitFor({ timeout: 60_000 });
    await untilRows();
  }

  async function untilRows(): Promise<void> {
    await page().locator('.message-row[data-row-id]').first().waitFor({ timeout: 60_000 });
  }

  /** Presses Send and reloads the page as soon as the service has seen the request; the log's mark before it. */
  async function reloadWhileSending(): Promise<number> {
    const before = await lastSeq();
    await win().locator('.compose-send').click();
    await serviceSaw('POST', '/send', before);
    await page().reload();
    return before;
  }

  const windowCases: Array<[string, (subject: string) => Promise<void>]> = [
    [
      'a reload: the window is back, unsaved, with its sender and file',
      async (subject) => {
        await page().reload();
        await expectWindowBack(subject);
        await shoot('restored-window');
      },
    ],
    [
      'a reload while files upload: the small one uploads again, the large one asks to be attached again, and the screen says so',
      async (subject) => {
        // Files upload one after another: holding the first keeps both waiting until the reload,
        // however slow the machine; the upload after the reload goes through at once.
        await mail.service.injectFault({ kind: 'delay', method: 'POST', path: '/attachments', delayMs: 150_000 });
        await win().locator('.compose-file-input').setInputFiles([
          { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('small enough to keep\n') },
          { name: 'scan.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(300 * 1024, 1) },
        ]);
        // Kept as they wait: the small one with its bytes, the large one by name.
        await expect.poll(() => page().evaluate(() => localStorage.getItem('compose_windows_v1') ?? '')).toContain('scan.pdf');
        await expect.poll(() => page().evaluate(() => JSON.parse(localStorage.getItem('compose_windows_v1') ?? '[]').at(-1)?.context.pendingUploads?.[0]?.data ?? '')).not.toBe('');
        await page().reload();
        // The toast closes on its own after a few seconds, sooner than the window's checks take on
        // a busy machine: its text is read from the card as it shows, even once it has gone.
        const card = await page().waitForSelector('.toast-card:has-text("Files still uploading")', { timeout: 60_000 });
        expect(await card.textContent()).toContain('scan.pdf: still uploading when the app closed, and too large to keep on this device. Attach them again.');
        await expectWindowBack(subject);
        const back = win();
        await back.locator('.compose-attachment[data-status="ready"]', { hasText: 'notes.txt' }).waitFor({ timeout: 30_000 });
        expect(await back.locator('.compose-attachment[data-status="error"]', { hasText: 'scan.pdf' }).textContent()).toContain('Attach it again');
        await shoot('restored-uploads');
      },
    ],
    [
      'the wake-up rebuild after a request that never reached the service: the window stays',
      async (subject) => {
        await page().click('nav[aria-label="Folders"] [data-folder="inbox"]');
        await mail.service.injectFault({ kind: 'drop', method: 'PUT', path: '/read' });
        const before = await lastSeq();
        await row(CONVERSATIONS[3]).click();
        await serviceSaw('PUT', '/read', before);
        await untilRows();
        await expectWindowBack(subject);
      },
    ],
    [
      'X: the user is asked, and Cancel keeps everything',
      async (subject) => {
        await win().locator('.compose-close').click();
        const ask = page().locator('.confirmation-panel', { hasText: 'Close without saving?' });
        await ask.waitFor();
        await shoot('x-asks');
        await ask.locator('button', { hasText: 'Cancel' }).click();
        await expectWindowBack(subject);
      },
    ],
    [
      'closing while it sends, then a failed send: it is in Drafts with its file and sender, and the toast says so',
      async (subject) => {
        await mail.service.injectFault({ kind: 'html-500', method: 'POST', path: '/send', untilReleased: true });
        await win().locator('.compose-send').click();
        await win().locator('.compose-close').click();
        await expect.poll(() => page().locator('.compose-window').count()).toBe(0);
        // The failure comes once the window is gone.
        await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
        await toast(`"${subject}" was not sent`).waitFor({ timeout: 15_000 });
        expect(await toast(`"${subject}" was not sent`).textContent()).toContain('It is in Drafts.');
        await shoot('closed-while-sending-in-drafts');
        await expect.poll(async () => (await draft(subject))?.from).toBe(SUPPORT_ADDRESS);
        expect(JSON.stringify((await draft(subject))?.attachments)).toContain('plan.txt');
      },
    ],
    [
      'closing while its scheduled send runs, then a failed schedule: folded until the answer, then open again with all it held',
      async (subject) => {
        await mail.service.injectFault({ kind: 'html-500', method: 'POST', path: '/send-scheduled', untilReleased: true });
        await win().locator('.compose-schedule').click();
        await page().locator('.schedule-preset').first().click();
        await expect.poll(() => win().locator('.compose-send').textContent()).toContain('Sending');
        await win().locator('.compose-close').click();
        await page().locator('.compose-window.is-minimized').waitFor();
        // The failure comes once the window is folded.
        await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
        await expect.poll(() => page().locator('.compose-window.is-minimized').count(), { timeout: 20_000 }).toBe(0);
        await expectWindowBack(subject);
        expect(await page().locator('.toast-card[data-toast-type="success"]').count()).toBe(0);
        await shoot('closed-while-scheduling-open-again');
      },
    ],
    [
      'a reload while it sends, the service having taken it: nothing sends while it is looked up, then closed as sent',
      async (subject) => {
        // Carried out at once, answered only after the page has gone.
        await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send', delayMs: 20_000 });
        // The look-up's answer waits until the window is back on screen.
        await mail.service.injectFault({ kind: 'hold', method: 'GET', path: '/submissions' });
        const before = await reloadWhileSending();
        await expectWindowBack(subject);
        await serviceSaw('GET', '/submissions', before);
        // Its text is on screen while the look-up is out: no way of sending may let it go a second time.
        await win().locator('.send-check[data-state="checking"]').waitFor();
        expect(await win().locator('.compose-send').isDisabled()).toBe(true);
        expect(await win().locator('.compose-schedule').isDisabled()).toBe(true);
        await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
        await toast('Email sent').waitFor({ timeout: 60_000 });
        await expect.poll(() => page().locator('.compose-window').count()).toBe(0);
        // Looked up, not sent a second time.
        const log = (await mail.service.requestLog()).filter((entry) => entry.seq > before);
        expect(log.filter((entry) => entry.method === 'POST' && entry.path.includes('/send'))).toHaveLength(1);
        expect(log.some((entry) => entry.method === 'GET' && entry.path.includes('/submissions'))).toBe(true);
      },
    ],
    [
      'a reload while it is being scheduled, the service having taken it: looked up, and closed as scheduled',
      async () => {
        await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send-scheduled', delayMs: 20_000 });
        const before = await lastSeq();
        await win().locator('.compose-schedule').click();
        await page().locator('.schedule-preset').first().click();
        await serviceSaw('POST', '/send-scheduled', before);
        await page().reload();
        await toast('Your message will be sent at the scheduled time').waitFor({ timeout: 60_000 });
        await expect.poll(() => page().locator('.compose-window').count()).toBe(0);
        const log = (await mail.service.requestLog()).filter((entry) => entry.seq > before);
        expect(log.filter((entry) => entry.method === 'POST' && entry.path.includes('/send-scheduled'))).toHaveLength(1);
      },
    ],
    [
      'a reload while it sends, the service never having got it: open again, unsaved, and it says nothing went out',
      async (subject) => {
        await mail.service.injectFault({ kind: 'drop', method: 'POST', path: '/send', delayMs: 20_000 });
        await reloadWhileSending();
        await toast('Not sent').waitFor({ timeout: 60_000 });
        expect(await toast('Not sent').textContent()).toContain(`"${subject}" had not gone out when the app closed`);
        await expectWindowBack(subject);
        await page().locator('.compose-window .send-check[data-state="not-sent"]').waitFor();
        expect(await win().locator('.compose-send').isEnabled()).toBe(true);
        await shoot('interrupted-send-not-sent');
      },
    ],
    [
      'a reload while it sends, and the look-up fails too: open again with the warning to look in Sent',
      async () => {
        await mail.service.injectFault({ kind: 'drop', method: 'POST', path: '/send', delayMs: 20_000 });
        await mail.service.injectFault({ kind: 'refuse', status: 503, message: 'Submissions are unavailable', method: 'GET', path: '/submissions' });
        const before = await reloadWhileSending();
        await toast('Was this sent?').waitFor({ timeout: 60_000 });
        // The page that went away asked nothing: the look-up is the new page's.
        const log = (await mail.service.requestLog()).filter((entry) => entry.seq > before);
        expect(log.filter((entry) => entry.method === 'GET' && entry.path.includes('/submissions')).map((entry) => entry.status)).toEqual([503]);
        await page().locator('.compose-window .send-check[data-state="unsettled"]').waitFor();
        expect(await win().locator('.compose-send').isEnabled()).toBe(true);
      },
    ],
    [
      'an account switch and back: set aside with a notice, then back',
      async (subject) => {
        await storeSignedIn(page(), demo, await apiSignIn(ALEX));
        await page().reload();
        await expectWindowBack(subject);
        await palette(`switch-${ALEX.email}`);
        await toast('Unsent messages kept').waitFor({ timeout: 60_000 });
        expect(await toast('Unsent messages kept').textContent()).toContain(`Unsent messages of ${DEMO.email} (1) stay on this device`);
        await untilRows();
        // Set aside: the window slides away.
        await expect.poll(() => page().locator('.compose-window').count()).toBe(0);
        await shoot('switched-window-kept');
        await palette(`switch-${DEMO.email}`);
        await toast('Unsent messages open again').waitFor({ timeout: 60_000 });
        await expectWindowBack(subject);
      },
    ],
    [
      'signing out the active account: kept with a notice, and back when it signs in again',
      async (subject) => {
        await palette('sign-out');
        await toast('Unsent messages kept').waitFor({ timeout: 60_000 });
        expect(await toast('Unsent messages kept').textContent()).toContain('open again when you sign in to that account');
        await untilRows();
        // Set aside: the window slides away.
        await expect.poll(() => page().locator('.compose-window').count()).toBe(0);
        await page().goto(`${mail.origin}/webmail/login?add=1`);
        await submitSignIn(page(), DEMO);
        await page().waitForURL('**/webmail');
        await expectWindowBack(subject);
      },
    ],
    [
      'through the account rail: a switch sets the window aside, and signing out the account not in use keeps its window for when it signs in again',
      async (subject) => {
        await storeSignedIn(page(), demo, await apiSignIn(ALEX));
        await page().reload();
        await expectWindowBack(subject);
        await railSwitch(ALEX.email);
        await toast(`Unsent messages of ${DEMO.email} (1) stay on this device`).waitFor({ timeout: 60_000 });
        await expect.poll(() => page().locator('.compose-window').count()).toBe(0);
        // A window of the account now in use.
        await page().click('.sidebar-compose');
        const alexWindow = win();
        await alexWindow.locator('.ql-editor').waitFor({ timeout: 90_000 });
        await alexWindow.locator('.compose-to input').fill(DEMO.email);
        await alexWindow.locator('.compose-to input').press(',');
        await alexWindow.locator('.compose-subject').fill(`${subject} from Alex`);
        await alexWindow.locator('.ql-editor').click();
        await page().keyboard.type('Written as Alex.');
        await expect.poll(() => page().evaluate(() => localStorage.getItem('compose_windows_v1') ?? '')).toContain('Written as Alex.');
        await railSwitch(DEMO.email);
        await expectWindowBack(subject);
        await expect.poll(() => page().locator('.compose-window').count()).toBe(1);
        // Signing out the account not in use, from its card on the rail.
        await page().hover(`[data-rail-account="${ALEX.email}"]`);
        await page().locator('[data-testid="rail-card"] [data-action="sign-out"]').click();
        await toast(`Unsent messages of ${ALEX.email} (1) stay on this device. They open again when you sign in to that account.`).waitFor({ timeout: 60_000 });
        await expect.poll(() => page().locator(`[data-rail-account="${ALEX.email}"]`).count()).toBe(0);
        // The account in use keeps its window on screen.
        await expectWindowBack(subject);
        await shoot('signed-out-other-account');
        await page().goto(`${mail.origin}/webmail/login?add=1`);
        await submitSignIn(page(), ALEX);
        await page().waitForURL('**/webmail');
        const back = page().locator('.compose-window').filter({ has: page().locator('.compose-title', { hasText: `${subject} from Alex` }) });
        await back.waitFor({ timeout: 60_000 });
        await expect.poll(() => back.locator('.ql-editor').textContent()).toContain('Written as Alex.');
        expect(await back.locator('.compose-save').isEnabled()).toBe(true);
        await closeAllComposeWindows(page());
        await railSwitch(DEMO.email);
        await expectWindowBack(subject);
      },
    ],
  ];

  it.each(windowCases)('compose window, %s', async (name, leave) => {
    await closeAllComposeWindows(page());
    const subject = `Window ${windowCases.findIndex(([entry]) => entry === name) + 1}`;
    await writeWindow(subject);
    await leave(subject);
    expect(mail.errors).toEqual([]);
  }, 180_000);

  it('compose window, an error toast leaves Send in sight', async () => {
    await shoot('before-error-toast');
    await closeAllComposeWindows(page());
    const compose = await writeWindow('Toast and Send');
    // A refusal in the service's own words: the window says it failed (a reply that never came is
    // looked up instead, and shown in the window).
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: 'Sending is paused', method: 'POST', path: '/send' });
    await compose.locator('.compose-send').click();
    await toast('Send failed').waitFor({ timeout: 15_000 });
    const send = await compose.locator('.compose-send').boundingBox();
    const card = await toast('Send failed').boundingBox();
    expect(send && card).toBeTruthy();
    const overlaps = send!.x < card!.x + card!.width && card!.x < send!.x + send!.width && send!.y < card!.y + card!.height && card!.y < send!.y + send!.height;
    expect(overlaps).toBe(false);
    await shoot('error-toast-clear-of-send');
  }, 120_000);

  async function startReply(subject: string, text: string): Promise<void> {
    await row(subject).click();
    // A conversation with a reply kept from an earlier case opens with it.
    await page().locator('.mail-reply-inline, [data-reply-bar]').first().waitFor();
    if ((await reply().count()) === 0) await page().locator('[data-reply-bar]').last().locator('button', { hasText: /^\s*Reply\s*$/ }).click();
    await reply().locator('.ql-editor').click();
    await page().keyboard.press('Control+End');
    await page().keyboard.type(text);
  }



  const editorText = () => reply().locator('.ql-editor').textContent();

  /** A case: what it is, the conversation answered, how the reply is left, a fault armed before the conversation opens. */
  const replyCases: Array<[string, string, () => Promise<void>, FaultSpec?]> = [
    [
      'opening another conversation and coming back: kept with a notice, then back on screen',
      CONVERSATIONS[0],
      async () => {
        await row(CONVERSATIONS[1]).click();
        await toast('Reply kept').last().waitFor();
        await row(CONVERSATIONS[0]).click();
        await expect.poll(editorText).toContain('Typed into the reply');
      },
    ],
    [
      'a folder and back',
      CONVERSATIONS[0],
      async () => {
        await page().click('nav[aria-label="Folders"] [data-folder="sent"]');
        await toast('Reply kept').last().waitFor();
        await page().click('nav[aria-label="Folders"] [data-folder="inbox"]');
        await row(CONVERSATIONS[0]).click();
        await expect.poll(editorText).toContain('Typed into the reply');
      },
    ],
    [
      'a read-state rename that arrives after the typing: the text stays',
      CONVERSATIONS[2],
      async () => {
        // The mark-read answer, held until now, renames the message after the typing.
        expect(await row(CONVERSATIONS[2]).getAttribute('data-row-id')).not.toMatch(/S$/);
        await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
        await expect.poll(() => row(CONVERSATIONS[2]).getAttribute('data-row-id'), { timeout: 15_000 }).toMatch(/S$/);
        expect(await editorText()).toContain('Typed into the reply');
      },
      { kind: 'hold', method: 'PUT', path: '/read' },
    ],
    [
      'a send that never reached the service (the wake-up): the page keeps the reply, says it was not sent, and Send works again',
      CONVERSATIONS[1],
      async () => {
        // The connection fails in the browser (a dropped socket is retried by the browser itself);
        // the reply looks its message up, finds it was not sent, and offers Retry.
        await page().route('**/send', (route) => route.abort('internetdisconnected'), { times: 1 });
        await reply().locator('.reply-send').click();
        await reply().locator('.send-check[data-state="not-sent"]').waitFor({ timeout: 30_000 });
        expect(await editorText()).toContain('Typed into the reply');
        await expect.poll(() => reply().locator('.reply-send').isEnabled()).toBe(true);
      },
    ],
    [
      'a reload: back when the conversation opens again',
      CONVERSATIONS[1],
      async () => {
        await page().reload();
        await untilRows();
        await row(CONVERSATIONS[1]).click();
        await expect.poll(editorText, { timeout: 30_000 }).toContain('Typed into the reply');
        await shoot('restored-reply');
      },
    ],
    [
      'a reload while it sends, the service having taken it: shut while it is looked up, said to have gone out, and not back',
      CONVERSATIONS[2],
      async () => {
        await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send', delayMs: 20_000 });
        // The look-up's answer waits until the page has opened the conversation it showed.
        await mail.service.injectFault({ kind: 'hold', method: 'GET', path: '/submissions' });
        const before = await lastSeq();
        await reply().locator('.reply-send').click();
        await serviceSaw('POST', '/send', before);
        await page().reload();
        // Its text on screen while the look-up is out could be sent a second time.
        await page().locator('.mail-reply-inline, [data-reply-bar]').first().waitFor({ timeout: 60_000 });
        await serviceSaw('GET', '/submissions', before);
        expect(await reply().count()).toBe(0);
        // A reply the user opens by hand meanwhile may show the kept text, but cannot send it again.
        await page().locator('[data-reply-bar]').last().locator('button', { hasText: /^\s*Reply\s*$/ }).click();
        await reply().locator('.ql-editor').waitFor();
        expect(await reply().locator('.reply-send').isDisabled()).toBe(true);
        await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
        await toast('Your reply had gone out before the app closed.').waitFor({ timeout: 60_000 });
        // Found sent: the reply that went out closes.
        await expect.poll(() => reply().count()).toBe(0);
        await untilRows();
        await row(CONVERSATIONS[2]).click();
        await page().locator('[data-reply-bar]').last().waitFor();
        expect(await reply().count()).toBe(0);
        const log = (await mail.service.requestLog()).filter((entry) => entry.seq > before);
        expect(log.filter((entry) => entry.method === 'POST' && entry.path.includes('/send'))).toHaveLength(1);
      },
    ],
    [
      'Discard: the user is asked, and then nothing of it comes back',
      CONVERSATIONS[3],
      async () => {
        await reply().locator('.reply-discard').click();
        await page().locator('.confirmation-panel', { hasText: 'Discard draft?' }).locator('.confirmation-confirm').click();
        await expect.poll(() => reply().count()).toBe(0);
        await row(CONVERSATIONS[0]).click();
        await row(CONVERSATIONS[3]).click();
        await page().locator('[data-reply-bar]').last().waitFor();
        expect(await reply().count()).toBe(0);
      },
    ],
  ];

  it.each(replyCases)('inline reply, %s', async (_name, subject, leave, fault) => {
    await closeAllComposeWindows(page());
    await page().click('nav[aria-label="Folders"] [data-folder="inbox"]');
    if (fault) await mail.service.injectFault(fault);
    await startReply(subject, 'Typed into the reply');
    await leave();
    expect(mail.errors).toEqual([]);
  }, 180_000);
});
