// The set-up of a suite that needs a development mail service of its own (on a free port, so
// it neither needs nor disturbs the run's shared one): that service, a page built against it
// and served on loopback, and a browser.
import { afterAll } from 'vitest';
import type { ContextOptions } from './run-browser';
import { useBrowserSuite, type BrowserSuite, type PageServer } from './browser-suite';
import { startMailService, type MailServiceHandle } from './mail-service';

export interface OwnServiceSuite<Server extends PageServer> extends BrowserSuite<Server> {
  readonly service: MailServiceHandle;
  /** Stops the suite's service now, for a suite that goes offline; stopping again does nothing. */
  stopService(): Promise<void>;
}

/** Call at the top of a file or in a `describe` body; `serve` gets the service's origin. */
export function useOwnServicePage<Server extends PageServer>(
  serve: (apiOrigin: string) => Promise<Server>,
  browser?: ContextOptions,
): OwnServiceSuite<Server> {
  let service: MailServiceHandle | undefined;
  let stopped: Promise<void> | undefined;
  const stopService = () => (stopped ??= service?.stop() ?? Promise.resolve());
  const suite = useBrowserSuite({
    serve: async () => {
      service = await startMailService({ port: 0 });
      return serve(service.origin);
    },
    browser,
  });
  afterAll(stopService);
  return Object.defineProperties(suite, {
    service: {
      get() {
        if (!service) throw new Error("the suite's mail service starts in beforeAll: read it in hooks and tests");
        return service;
      },
    },
    stopService: { value: stopService },
  }) as OwnServiceSuite<Server>;
}
