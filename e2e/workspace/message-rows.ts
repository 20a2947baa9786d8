// The message list as the mail page draws it, and the names its rows go by.
import type { Page } from 'playwright-core';

export const rows = (page: Page) => page.locator('.message-row[data-row-id]');

/** Waits until the list shows the service's page rather than the offline copy that comes first. */
export const serviceListShown = (page: Page) => page.locator('.list-scroller[data-list-source="service"]').waitFor();

/** The ids of the rows drawn, top to bottom. */
export async function rowIds(page: Page): Promise<string[]> {
  return rows(page).evaluateAll((elements) => elements.map((element) => element.getAttribute('data-row-id') ?? ''));
}

/** The part before ":2," names a message whatever its read flags. */
export const stem = (id: string) => id.split(':2,')[0];
