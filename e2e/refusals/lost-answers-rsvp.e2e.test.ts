// An invitation's answer (RSVP) whose reply from the service comes late or never: the service
// sends the answer and holds its reply until released, or a gateway in front loses the reply.
// (A dropped connection cannot stand for a send: the browser sends a request again whose reused
// connection closed before any answer, and each would go out.)
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { rows } from '../workspace/message-rows';
import { busy, NO_ANSWER, pressAgain, successToasts, sweepLateAnswers, toast, type AnswerRows } from './change-row';
import { PEOPLE_CHANGES } from './people-rows';
import { INVITATION_MAILBOX } from './small-mailbox';

const accepted = async (page: Page) =>
  (await mailboxApi<{ messages: { subject: string }[] }>(page, '/messages?folder=Sent&page=1&perPage=200')).messages.filter((m) => m.subject.startsWith('Accepted:'));

const RSVP_ANSWERS: AnswerRows = {
  sendCalendarRsvp: {
    again: (page) => pressAgain(page, page.locator('[data-invite] [data-rsvp="ACCEPTED"]'), { asks: false }),
    pending: (page) => busy(page, '[data-invite]'),
    // The answer went out once, and Sent shows it.
    done: async (page, origin) => {
      expect(await accepted(page)).toHaveLength(1);
      await page.goto(`${origin}/webmail?folder=sent`);
      await rows(page).filter({ hasText: 'Accepted:' }).first().waitFor();
    },
  },
};

describe('an invitation answered, the reply late or lost', () => {
  const mail = useMailPage({ size: INVITATION_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  // The trigger opens the invitation on a page of its own; the check opens Sent.
  sweepLateAnswers(mail, PEOPLE_CHANGES.rows, RSVP_ANSWERS, { limit: 120_000, loadsOwnScreen: true });

  it('sendCalendarRsvp answer lost: neither success nor failure, then Sent shows the answer', async () => {
    await mail.service.reset();
    await mail.service.injectFault({ kind: 'gateway-lost', method: 'POST', path: '/calendar-rsvp', times: 5 });
    await PEOPLE_CHANGES.rows.sendCalendarRsvp!.trigger(mail.page, mail.origin, mail.service);
    await toast(mail.page, NO_ANSWER).first().waitFor({ timeout: 20_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    expect(await mail.page.locator('.toast-card[data-toast-type="error"]').count()).toBe(0);
    expect(await mail.page.locator('[data-invite-status]').count()).toBe(0);
    await mail.service.clearFaults();
    await RSVP_ANSWERS.sendCalendarRsvp!.done(mail.page, mail.origin, undefined, mail.service);
  }, 120_000);
});
