// Settings changes whose answer never comes: the settings record's save, the settings' own
// resources (rules, blocks, remote accounts, the Sieve script, masked aliases) and the forms that
// tell a failure on their own line (forwarding, the away reply, remote accounts, delegates), with
// the service doing the work and its answer lost on a dropped connection. (Late answers:
// late-answers-settings.)
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepLostAnswers } from './change-row';
import { OWN_SECTIONS, SETTINGS_ANSWERS, SETTINGS_CHANGES, SETTINGS_FORM_LOST_ANSWERS, SETTINGS_RESOURCE_ANSWERS } from './settings-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('settings changes whose answer is lost', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepLostAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_ANSWERS, OWN_SECTIONS);
  sweepLostAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_RESOURCE_ANSWERS, OWN_SECTIONS);
  sweepLostAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_FORM_LOST_ANSWERS, OWN_SECTIONS);
});
