// Changes to the settings' own resources (rules, blocks, remote accounts, the Sieve script,
// masked aliases, forwarding, the away reply, delegates) whose answer comes late or never: the service does the work and its answer is
// held until released, or lost on a dropped connection.
import { describe } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers, sweepLostAnswers } from './change-row';
import { SETTINGS_CHANGES, SETTINGS_FORM_LOST_ANSWERS, SETTINGS_RESOURCE_ANSWERS } from './settings-rows';

describe('settings resources changed, answered late or not at all', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  // Each row opens its section by address, and each check asks the service, then opens the section
  // anew: nothing to load before either. More work per test than a mail row.
  const OWN_SCREENS = { loadsOwnScreen: true, checksLoadOwnScreen: true, limit: 150_000 };
  sweepLostAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_RESOURCE_ANSWERS, OWN_SCREENS);
  sweepLateAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_RESOURCE_ANSWERS, OWN_SCREENS);
  sweepLostAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_FORM_LOST_ANSWERS, OWN_SCREENS);
});
