// Contacts and calendar changes whose answer comes late or never: the service does the work and
// its answer is held until released, or lost on a dropped connection.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers, sweepLostAnswers } from './change-row';
import { PEOPLE_ANSWERS, PEOPLE_CHANGES } from './people-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('contacts and calendar changes answered late or not at all', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  // Each row opens its tool by address, and each check asks the service, then opens the tool
  // anew: nothing to load before either. More work per test than a mail row.
  const OWN_SCREENS = { loadsOwnScreen: true, checksLoadOwnScreen: true, limit: 150_000 };
  sweepLostAnswers(mail, PEOPLE_CHANGES.rows, PEOPLE_ANSWERS, OWN_SCREENS);
  sweepLateAnswers(mail, PEOPLE_CHANGES.rows, PEOPLE_ANSWERS, OWN_SCREENS);
});
