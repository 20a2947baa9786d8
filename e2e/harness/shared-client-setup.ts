// Global setup of the end-to-end run, after the mail service's: one chromium and one built
// workspace page for the whole run, which the suites share (each in contexts of its own).
import type { TestProject } from 'vitest/node';
import { launchRunBrowser } from './run-browser';
import { serveWorkspaceBuild } from '../workspace/fixture-build';

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const page = await serveWorkspaceBuild(project.getProvidedContext().mailServiceOrigin);
  try {
    const browser = await launchRunBrowser();
    project.provide('workspacePageOrigin', page.origin);
    project.provide('browserEndpoint', browser.wsEndpoint());
    return async () => {
      await browser.close();
      await page.close();
    };
  } catch (error) {
    await page.close();
    throw error;
  }
}
