// Settings changes whose answer comes late: the settings record's save and the settings' own
// resources (rules, blocks, remote accounts, the Sieve script, masked aliases), with the service
// doing the work and its answer held until released. (Lost answers: lost-answers-settings.)
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers } from './change-row';
import { OWN_SECTIONS, SETTINGS_ANSWERS, SETTINGS_CHANGES, SETTINGS_RESOURCE_ANSWERS } from './settings-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('settings changes answered late', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepLateAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_ANSWERS, OWN_SECTIONS);
  sweepLateAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_RESOURCE_ANSWERS, OWN_SECTIONS);
});
