// The development mail service for end-to-end suites: start one, drive it through its
// loopback control interface (reset, faults, request log, new mail), stop it.
import { inject } from 'vitest';
import type { FaultSpec, RequestLogEntry } from '../../tools/mail-service/src/faults';
import { DEMO_ACCOUNTS } from '../../tools/mail-service/src/fixture';
import { DEFAULT_SIZE, startService, type MailService } from '../../tools/mail-service/src/service';
import { serviceFetch } from './service-fetch';

export { DEMO_ACCOUNTS };
export type { FaultSpec, RequestLogEntry };

export interface NewMessage {
  /** Address or id of the receiving mailbox. */
  mailbox: string;
  from?: string;
  fromName?: string;
  subject?: string;
  text?: string;
  html?: string;
  /** ISO date; now when absent. */
  date?: string;
  /** Files it here after arrival instead of where the rules put it. */
  folder?: string;
  /** The message as bytes (Base64), kept exactly as given. */
  rawBase64?: string;
  /** Adds an attachment of this many pseudo-random bytes. */
  attachmentBytes?: number;
}

export interface ServiceOptionsPatch {
  holdField?: 'undoSeconds' | 'holdForSeconds';
  tokenTtlSeconds?: number;
  mboxLengthLimitBytes?: number;
  aiEnabled?: boolean;
  webOrigin?: string;
}

export interface MailServiceControl {
  origin: string;
  /** Back to the seeded mailboxes; clears faults and the request log. */
  reset(opts?: { seed?: number; size?: number }): Promise<void>;
  injectFault(fault: FaultSpec): Promise<void>;
  clearFaults(): Promise<void>;
  /** Sends the answers that hold faults keep back; answers how many went. */
  releaseAnswers(): Promise<number>;
  /** Ends the faults' waits still running, as if their time had passed; answers how many. */
  endDelays(): Promise<number>;
  requestLog(): Promise<RequestLogEntry[]>;
  clearRequestLog(): Promise<void>;
  /** Delivers a message as new mail; answers its list record. */
  addMessage(message: NewMessage): Promise<Record<string, unknown> | null>;
  setOptions(patch: ServiceOptionsPatch): Promise<void>;
  advanceClock(ms: number): Promise<void>;
  confidentialLinks(): Promise<{ token: string; subject: string; passcodeRequired: boolean }[]>;
  forwardingCodes(): Promise<{ mailboxId: string; address: string; code: string }[]>;
}

export interface MailServiceHandle extends MailServiceControl {
  /** The service object itself, for suites that run in this process. */
  service: MailService;
  stop(): Promise<void>;
}

async function control<T>(origin: string, method: string, path: string, body?: unknown): Promise<T> {
  const reply = await serviceFetch(`${origin}/__control/${path}`, {
    method,
    ...(body === undefined ? {} : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }),
  });
  const envelope = (await reply.json()) as { success: boolean; data: T; message?: string };
  if (reply.status < 200 || reply.status >= 300 || !envelope.success) throw new Error(`mail service control ${path}: ${envelope.message ?? reply.status}`);
  return envelope.data;
}

/** Control helpers over HTTP for a service already running at this origin. */
export function mailServiceControl(origin: string): MailServiceControl {
  return {
    origin,
    reset: async (opts = {}) => void (await control(origin, 'POST', 'reset', opts)),
    injectFault: async (fault) => void (await control(origin, 'POST', 'faults', fault)),
    clearFaults: async () => void (await control(origin, 'DELETE', 'faults')),
    releaseAnswers: async () => (await control<{ released: number }>(origin, 'POST', 'release')).released,
    endDelays: async () => (await control<{ ended: number }>(origin, 'POST', 'end-delays')).ended,
    requestLog: async () => (await control<{ requests: RequestLogEntry[] }>(origin, 'GET', 'requests')).requests,
    clearRequestLog: async () => void (await control(origin, 'DELETE', 'requests')),
    addMessage: async (message) => (await control<{ message: Record<string, unknown> | null }>(origin, 'POST', 'messages', message)).message,
    setOptions: async (patch) => void (await control(origin, 'POST', 'options', patch)),
    advanceClock: async (ms) => void (await control(origin, 'POST', 'clock', { advanceMs: ms })),
    confidentialLinks: async () => (await control<{ links: { token: string; subject: string; passcodeRequired: boolean }[] }>(origin, 'GET', 'confidential')).links,
    forwardingCodes: async () => (await control<{ codes: { mailboxId: string; address: string; code: string }[] }>(origin, 'GET', 'forwarding-codes')).codes,
  };
}

/** Starts a service on loopback; port 0 picks a free one. */
export async function startMailService(opts: { port: number; size?: number; seed?: number; webOrigin?: string }): Promise<MailServiceHandle> {
  let service: MailService;
  try {
    service = await startService({ port: opts.port, size: opts.size, seed: opts.seed, quiet: true, options: opts.webOrigin ? { webOrigin: opts.webOrigin } : {} });
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code === 'EADDRINUSE') {
      throw new Error(`The development mail service cannot listen on 127.0.0.1:${opts.port}: the port is taken. Stop whatever listens there (another mail service or end-to-end run) and start again.`);
    }
    throw err;
  }
  return { ...mailServiceControl(service.origin), service, stop: () => service.close() };
}

/** The origin of the service the end-to-end run started (see mail-service-setup.ts). */
export function e2eMailServiceOrigin(): string {
  return inject('mailServiceOrigin');
}

/** Control of the service the end-to-end run started. */
export function e2eMailService(): MailServiceControl {
  return mailServiceControl(e2eMailServiceOrigin());
}

/**
 * For beforeEach: the shared service back at its seeded state, no faults, empty log. The size
 * is the default one unless given: the service keeps the last size asked for, and a suite that
 * grew the mailbox must not leave it grown for the next.
 */
export async function resetMailService(opts?: { seed?: number; size?: number }): Promise<void> {
  await e2eMailService().reset({ ...opts, size: opts?.size ?? DEFAULT_SIZE });
}

declare module 'vitest' {
  export interface ProvidedContext {
    mailServiceOrigin: string;
  }
}
