// Global setup of the end-to-end run: one development mail service on the port the web
// client was built against (build/generated/build-settings.json's apiOrigin), for the whole run.
import type { TestProject } from 'vitest/node';
import { readBuildSettings } from '../../build-settings';
import { startMailService } from './mail-service';

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const apiOrigin = new URL(readBuildSettings().apiOrigin);
  const port = Number(apiOrigin.port || (apiOrigin.protocol === 'https:' ? 443 : 80));
  const handle = await startMailService({ port });
  project.provide('mailServiceOrigin', handle.origin);
  return () => handle.stop();
}
