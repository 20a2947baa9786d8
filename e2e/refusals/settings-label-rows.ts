// The Labels & folders section's own rename and remove of a label, refused, answered late and
// lost. The section keeps a list of its own, apart from the sidebar's.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi } from '../harness/mail-page';
import { openSection } from '../settings/settings-page';
import { busy, pressAgain, refuse, type AnswerRows, type ChangeRows } from './change-row';

const RENAMED = 'Renamed in settings';

const labelRow = (page: Page, slug: string) => page.locator(`[data-label-row="${slug}"]`);

async function openLabels(page: Page, origin: string): Promise<void> {
  await openSection(page, origin, 'labels');
  await page.locator('[data-testid="label-rows"]').waitFor();
}

/** The service's name of a label by its slug; undefined once it is gone. */
async function serviceName(page: Page, slug: string): Promise<string | undefined> {
  const { labels } = await mailboxApi<{ labels: { slug: string; displayName: string }[] }>(page, '/labels');
  return labels.find((label) => label.slug === slug)?.displayName;
}

/** The section's row of a label, as shown (the section opened if it is not) and opened anew: its name, or undefined when it is not listed. */
async function shownName(page: Page, origin: string, slug: string, expected: string | undefined): Promise<void> {
  for (const round of [0, 1]) {
    if (round || !(await page.locator('[data-section-view="labels"]').count())) await openLabels(page, origin);
    const row = labelRow(page, slug);
    if (expected === undefined) await expect.poll(() => row.count()).toBe(0);
    else await expect.poll(() => row.locator('[data-testid="label-name"]').textContent()).toBe(expected);
  }
}

export const SETTINGS_LABEL_CHANGES: ChangeRows = {
  updateLabel: {
    trigger: async (page, origin) => {
      await openLabels(page, origin);
      await labelRow(page, 'work').locator('[data-testid="label-edit"]').click();
      await page.fill('#edit-label-name', RENAMED);
      await page.click('[data-testid="edit-label-save"]');
    },
    fault: refuse('PUT', '/labels/'),
    success: [],
    unchanged: async (page, origin) => {
      // The form keeps the edit for another try; the list shows what the service holds.
      expect(await page.inputValue('#edit-label-name')).toBe(RENAMED);
      expect(await serviceName(page, 'work')).toBe('Work');
      await shownName(page, origin, 'work', 'Work');
    },
  },
  deleteLabel: {
    trigger: async (page, origin) => {
      await openLabels(page, origin);
      await labelRow(page, 'travel').locator('[data-testid="label-remove"]').click();
    },
    fault: refuse('DELETE', '/labels/'),
    success: [],
    unchanged: async (page, origin) => {
      expect(await serviceName(page, 'travel')).toBe('Travel');
      await shownName(page, origin, 'travel', 'Travel');
    },
  },
};

export const SETTINGS_LABEL_ANSWERS: AnswerRows = {
  updateLabel: {
    again: async (page) => {
      await pressAgain(page, page.locator('[data-testid="edit-label-save"]'), { asks: false });
      await page.locator('#edit-label-name').press('Enter', { timeout: 5_000 }).catch(() => {});
    },
    pending: (page) => busy(page, '[data-label-row="work"]'),
    done: async (page, origin) => {
      expect(await serviceName(page, 'work')).toBe(RENAMED);
      await shownName(page, origin, 'work', RENAMED);
    },
  },
  deleteLabel: {
    again: (page) => pressAgain(page, labelRow(page, 'travel').locator('[data-testid="label-remove"]'), { asks: false }),
    pending: (page) => busy(page, '[data-label-row="travel"]'),
    done: async (page, origin) => {
      expect(await serviceName(page, 'travel')).toBeUndefined();
      await shownName(page, origin, 'travel', undefined);
    },
  },
};
