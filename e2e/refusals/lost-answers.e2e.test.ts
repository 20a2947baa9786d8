// Changes whose answer comes late or never: the mail area's rows of the refusal sweep, with the
// service doing the work and its answer held until released, or lost on a dropped connection.
import { describe, expect, it } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers, sweepLostAnswers } from './change-row';
import { MAIL_ANSWERS, MAIL_CHANGES, MAIL_CREATES } from './mail-rows';

describe('mail changes answered late or not at all', () => {
  it('has answer checks for every mail row but the creates, which their own suite covers', () => {
    const rows = Object.keys(MAIL_CHANGES.rows).sort();
    expect([...Object.keys(MAIL_ANSWERS), ...MAIL_CREATES].sort()).toEqual(rows);
  });

  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  sweepLateAnswers(mail, MAIL_CHANGES.rows, MAIL_ANSWERS);
  sweepLostAnswers(mail, MAIL_CHANGES.rows, MAIL_ANSWERS);
});
