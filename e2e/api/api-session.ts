// The development mail service in this process, and sign-ins to it, for suites that drive the
// request layer directly. Suites using it run in happy-dom so the layer finds its browser globals.
import { DEMO_ACCOUNTS } from '../../tools/mail-service/src/fixture';
import { startService, type MailService } from '../../tools/mail-service/src/service';
import type { RequestLogEntry } from '../../tools/mail-service/src/faults';
import { apiSignIn, signedInStorage, type SignedInAccount } from '../harness/sign-in';

export type { MailService };

export type SignedIn = SignedInAccount;

/** On an ephemeral port, so suites never collide with a service on 8787. */
export function startApiService(): Promise<MailService> {
  return startService({ port: 0, quiet: true, size: 40 });
}

export function signIn(service: MailService, index = 0): Promise<SignedIn> {
  return apiSignIn(DEMO_ACCOUNTS[index], service.origin);
}

/** Stores the accounts the way the accounts store keeps them, the first one active. */
export function storeAccounts(...accounts: SignedIn[]): void {
  for (const [key, value] of Object.entries(signedInStorage(...accounts))) localStorage.setItem(key, value);
}

export function requestsTo(service: MailService, pathEnd: string): RequestLogEntry[] {
  return service.log.list().filter((entry) => entry.path.endsWith(pathEnd));
}

/**
 * Lets real socket work run while timers are faked: waits (on immediates, which stay real)
 * until the service has logged `count` requests to the path.
 */
export async function untilReceived(service: MailService, pathEnd: string, count: number): Promise<void> {
  for (let round = 0; round < 5_000; round++) {
    if (requestsTo(service, pathEnd).length >= count) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error(`the service did not receive ${count} request(s) to ${pathEnd}`);
}
