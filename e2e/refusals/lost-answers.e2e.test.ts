// Changes whose answer never comes: the mail area's rows of the refusal sweep, with the service
// doing the work and its answer lost on a dropped connection. (Late answers: late-answers.)
import { describe, expect, it } from 'vitest';
import { SMALL_MAILBOX } from './small-mailbox';
import { useMailPage } from '../harness/mail-page';
import { sweepLostAnswers } from './change-row';
import { MAIL_ANSWERS, MAIL_CHANGES, MAIL_CREATES, MAIL_LOST_ANSWERS } from './mail-rows';

describe('mail changes whose answer is lost', () => {
  it('has answer checks for every mail row but the creates, which their own suite covers', () => {
    const rows = Object.keys(MAIL_CHANGES.rows).sort();
    expect([...Object.keys(MAIL_ANSWERS), ...MAIL_CREATES].sort()).toEqual(rows);
  });

  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  // Every trigger opens its screen; the checks read the screen as the loss left it, then reload it.
  sweepLostAnswers(mail, MAIL_CHANGES.rows, MAIL_LOST_ANSWERS, { loadsOwnScreen: true, checksScreenAsLeft: true });
});
