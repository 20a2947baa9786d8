// Changes whose answer comes late: the mail area's rows of the refusal sweep, with the service
// doing the work and its answer held until released. (Lost answers: lost-answers.)
import { describe } from 'vitest';
import { SMALL_MAILBOX } from './small-mailbox';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers } from './change-row';
import { MAIL_ANSWERS, MAIL_CHANGES } from './mail-rows';

describe('mail changes answered late', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  // Every trigger opens its screen.
  sweepLateAnswers(mail, MAIL_CHANGES.rows, MAIL_ANSWERS, { loadsOwnScreen: true });
});
