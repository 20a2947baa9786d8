// Changes made from the contacts and calendar screens and the reader's invitations while the
// development mail service refuses them: the area's table, then an answer whose calendar
// addition is refused.
import { describe, expect, it } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { closeToasts, refuse, sweepChangeRows, toast, REASON } from './change-row';
import { PEOPLE_CHANGES, eventsOf, openInvitation } from './people-rows';

describe('contacts and calendar changes the service refuses', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepChangeRows(mail, PEOPLE_CHANGES.rows, { loadsOwnScreen: true });

  it.each([
    // The answer itself went out and says so; the addition that follows it does not hide its failure.
    { name: 'an accepted invitation whose calendar addition is refused', press: '[data-rsvp="ACCEPTED"]', fault: refuse('POST', '/events'), also: ['Accepted sent'] },
    // A calendar list that did not load is not "no calendar on this mailbox".
    { name: 'adding an invitation while the calendar list is refused', press: '[data-invite-add]', fault: refuse('GET', '/calendars'), also: [] },
  ])('$name says the event is not in the calendar, and why', async ({ press, fault, also }) => {
    await mail.service.clearFaults();
    const { summary } = await openInvitation(mail.page);
    await mail.service.injectFault(fault);
    await mail.page.locator(`[data-invite] ${press}`).click();
    await toast(mail.page, REASON).waitFor({ timeout: 15_000 });
    for (const text of also) await toast(mail.page, text).waitFor({ timeout: 15_000 });
    expect(await toast(mail.page, 'Add failed').count()).toBe(1);
    expect(await toast(mail.page, 'No calendar available').count()).toBe(0);
    await mail.service.clearFaults();
    expect((await eventsOf(mail.page)).some((event) => event.title === summary)).toBe(false);
    await closeToasts(mail.page);
  }, 90_000);
});
