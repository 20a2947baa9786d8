// The Labels & folders section renaming and removing a label while the service refuses, answers
// late or answers not at all.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepChangeRows, sweepLateAnswers, sweepLostAnswers } from './change-row';
import { SETTINGS_LABEL_ANSWERS, SETTINGS_LABEL_CHANGES } from './settings-label-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('labels changed from the settings, refused, late or lost', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepChangeRows(mail, SETTINGS_LABEL_CHANGES, { loadsOwnScreen: true });
  // Each check asks the service, then reads the section as it stands and opened anew.
  const OWN_SECTION = { loadsOwnScreen: true, checksLoadOwnScreen: true, limit: 120_000 };
  sweepLateAnswers(mail, SETTINGS_LABEL_CHANGES, SETTINGS_LABEL_ANSWERS, OWN_SECTION);
  sweepLostAnswers(mail, SETTINGS_LABEL_CHANGES, SETTINGS_LABEL_ANSWERS, OWN_SECTION);
});
