// The composer's changes whose answer comes late or never: cancelling a held send, an upload and
// the assistant's translation. Whatever happens, the typed text stays in the window.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import type { MailServiceControl } from '../harness/mail-service';
import { closeAllComposeWindows } from '../harness/compose-close';
import { busy, pressAgain, type AnswerRows, type LostAnswerRows } from './change-row';
import { BODY, folderSubjects, win } from './compose-rows';

/** The window shows the typed text, and its record holds it for a reload. */
async function textKept(page: Page): Promise<void> {
  await expect.poll(() => win(page).locator('.ql-editor').textContent()).toContain(BODY);
  await expect.poll(() => page.evaluate(() => localStorage.getItem('compose_windows_v1') ?? '')).toContain(BODY);
}

/** The held send was taken back: it never goes out, even once its hold time has passed. */
async function neverSent(page: Page, service: MailServiceControl, subject: string): Promise<void> {
  await service.advanceClock(11_000);
  expect(await folderSubjects(page, 'Sent')).not.toContain(subject);
  expect((await service.requestLog()).filter((entry) => entry.method === 'POST' && entry.path.endsWith('/cancel'))).toHaveLength(1);
}

export const COMPOSE_LATE_ANSWERS: AnswerRows = {
  cancelSubmission: {
    // Undo goes from the notice while its cancel waits; were it still offered, it would be pressed.
    again: (page) => pressAgain(page, page.locator('.undo-send-toast .undo-send-undo'), { ifShown: true, asks: false }),
    pending: (page) => busy(page, '.undo-send-toast[data-state="canceling"]'),
    done: async (page, _origin, _state, service) => {
      // Undo opened the window again with what it held.
      await textKept(page);
      await neverSent(page, service, 'Held and kept');
      await closeAllComposeWindows(page);
    },
  },
  uploadAttachment: {
    // Picking a file again is a new file; the chip itself offers nothing to press.
    again: async () => {},
    pending: (page) => busy(page, '.compose-attachment[data-status="uploading"]'),
    done: async (page) => {
      expect(await win(page).locator('.compose-attachment', { hasText: 'figures.csv' }).getAttribute('data-status')).toBe('ready');
      await textKept(page);
      await closeAllComposeWindows(page);
    },
  },
  aiTranslate: {
    again: (page) => pressAgain(page, win(page).locator('.ai-translate'), { asks: false }),
    pending: (page) => busy(page, '.compose-window .ai-translate'),
    done: async (page, _origin, _state, service) => {
      await win(page).locator('.ai-replace').waitFor();
      expect((await service.requestLog()).filter((entry) => entry.method === 'POST' && entry.path.endsWith('/ai/translate'))).toHaveLength(1);
      await textKept(page);
      await closeAllComposeWindows(page);
    },
  },
};

/** After a lost answer and a reload: the window is back with the typed text, and claims nothing. */
export const COMPOSE_LOST_ANSWERS: LostAnswerRows = {
  uploadAttachment: {
    done: async (page) => {
      await textKept(page);
      // The file was never confirmed: it is not offered as attached.
      expect(await win(page).locator('.compose-attachment[data-status="ready"]').count()).toBe(0);
      await closeAllComposeWindows(page);
    },
  },
  aiTranslate: {
    done: async (page) => {
      await textKept(page);
      expect(await win(page).locator('.ai-replace').count()).toBe(0);
      await closeAllComposeWindows(page);
    },
  },
};
