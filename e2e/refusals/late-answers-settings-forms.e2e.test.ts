// The settings forms (forwarding, the away reply, a remote account's edit, a delegate's revoke)
// whose answer comes late: the service does the work and holds its answer until released.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers } from './change-row';
import { OWN_SECTIONS, SETTINGS_CHANGES, SETTINGS_FORM_LATE_ANSWERS } from './settings-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('settings forms changed, answered late', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepLateAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_FORM_LATE_ANSWERS, OWN_SECTIONS);
});
