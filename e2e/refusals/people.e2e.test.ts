// Changes made from the contacts and calendar screens and the reader's invitations while the
// development mail service refuses them: the area's table, then an answer whose calendar
// addition is refused.
import { describe, expect, it } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { closeToasts, refuse, reloadInbox, sweepChangeRows, toast, REASON } from './change-row';
import { PEOPLE_CHANGES, eventsOf, openInvitation } from './people-rows';

describe('contacts and calendar changes the service refuses', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  sweepChangeRows(mail, PEOPLE_CHANGES.rows);

  it('an accepted invitation whose calendar addition is refused says the event is not in the calendar', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    await closeToasts(mail.page);
    const { summary } = await openInvitation(mail.page);
    await mail.service.injectFault(refuse('POST', '/events'));
    await mail.page.locator('[data-rsvp="ACCEPTED"]').first().click();
    // The answer itself went out, and says so; the addition that follows it does not hide its failure.
    await toast(mail.page, 'Accepted sent').waitFor({ timeout: 15_000 });
    await toast(mail.page, REASON).waitFor({ timeout: 15_000 });
    expect(await toast(mail.page, 'Add failed').count()).toBe(1);
    expect((await eventsOf(mail.page)).some((event) => event.title === summary)).toBe(false);
    await mail.service.clearFaults();
    await closeToasts(mail.page);
  }, 90_000);
});
