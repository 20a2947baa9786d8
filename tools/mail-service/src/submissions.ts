// Outgoing mail waits as a submission (the undo hold or a scheduled time) and goes out when due.
import { deliverLocally } from './delivery';
import type { Mailbox } from './mailbox';
import type { Submission } from './model';
import type { ServiceState } from './state';

export function deliverDue(state: ServiceState, mb: Mailbox, now: number): void {
  for (const sub of mb.submissions) {
    if (sub.status !== 'pending' || sub.sendAt > now) continue;
    release(state, mb, sub, now);
  }
}

function release(state: ServiceState, mb: Mailbox, sub: Submission, now: number): void {
  sub.status = 'sent';
  sub.message.date = Math.max(sub.message.date, Math.min(now, sub.sendAt));
  mb.add(sub.message);
  mb.emailsSentToday += 1;
  deliverLocally(state, sub.message, now);
}
