// The workspace keeps hold of the right message through the real mail page in chromium against
// the development mail service: a message renamed by its read mark, stars on conversations,
// a renamed open folder, a poll after "load more", permanent deletes and the palette's folder
// jump. The service's records and its request log judge what happened.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, signIn, type FixtureServer } from '../harness/mail-page';
import { rowIds, rows, stem } from './message-rows';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/workspace/', import.meta.url));
// A bulk inbox: one message per conversation, many of them unread, and more than a list page.
const BULK_SIZE = 6000;

const msgParam = (page: Page) => new URL(page.url()).searchParams.get('msg');

async function blur(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

/** The classic layout (the list beside the open conversation, the open row marked), keys on. */
async function useClassicLayout(page: Page): Promise<void> {
  await mailboxApi(page, '/settings', { method: 'PUT', body: { settings: { keyboardShortcutsEnabled: true } } });
  await page.evaluate(() => localStorage.setItem('velmora.desktopLayout', 'classic'));
  await page.reload();
  await rows(page).first().waitFor();
}

describe('the workspace keeps hold of the right message', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService({ size: BULK_SIZE });
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1280, height: 900 } }));
    await signIn(page, server.origin, { untilRows: true });
    await useClassicLayout(page);
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('opens an unread message on page 2: its body shows, j and k move, the address carries its new id', async () => {
    const firstOfPage1 = (await rowIds(page))[0];
    await page.click('.list-next');
    await expect.poll(async () => (await rowIds(page))[0]).not.toBe(firstOfPage1);
    expect((await page.textContent('.list-count'))?.trim()).toMatch(/^51\D/);
    // A row whose newest message is unread: its id still lacks the read flag.
    const unread = page.locator('.message-row[data-unread="true"][data-row-id$=":2,"]');
    const oldId = (await unread.first().getAttribute('data-row-id')) ?? '';
    expect(oldId).not.toBe('');
    const { message } = await mailboxApi<{ message: { text: string } }>(page, `/message?id=${encodeURIComponent(oldId)}&peek=1`);
    const bodyLine = message.text.split('\n').find((line) => line.trim().length > 20)?.trim() ?? '';
    expect(bodyLine).not.toBe('');

    await unread.first().click();
    const view = page.locator('[data-email-view]');
    await view.filter({ hasText: bodyLine }).waitFor({ timeout: 15_000 });
    await expect.poll(() => msgParam(page)).not.toBe(oldId);
    const newId = msgParam(page) ?? '';
    expect(stem(newId)).toBe(stem(oldId));
    expect(newId).toMatch(/:2,S$/);
    // The row carries the new id and is marked open.
    await expect.poll(() => page.locator(`.message-row[data-row-id="${newId}"]`).getAttribute('class')).toContain('row-open');
    await page.screenshot({ path: `${ARTIFACTS}identity-page2-open.png` });

    await blur(page);
    await page.keyboard.press('j');
    await expect.poll(() => msgParam(page)).not.toBe(newId);
    expect(stem(msgParam(page) ?? '')).not.toBe(stem(newId));
    await page.keyboard.press('k');
    await expect.poll(() => msgParam(page)).toBe(newId);
    await view.filter({ hasText: bodyLine }).waitFor();
    expect(await rowIds(page)).toContain(newId);
    expect(errors).toEqual([]);
  });
});
