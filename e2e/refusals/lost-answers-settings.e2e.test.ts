// Settings changes whose answer comes late or never: the settings record's save, with the
// service doing the work and its answer held until released, or lost on a dropped connection.
import { describe } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers, sweepLostAnswers } from './change-row';
import { SETTINGS_ANSWERS, SETTINGS_CHANGES } from './settings-rows';

describe('settings changes answered late or not at all', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  // Each row opens its section by address, and each check asks the service, then opens the section
  // anew: nothing to load before either. More work per test than a mail row.
  const OWN_SCREENS = { loadsOwnScreen: true, checksLoadOwnScreen: true, limit: 150_000 };
  sweepLateAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_ANSWERS, OWN_SCREENS);
  sweepLostAnswers(mail, SETTINGS_CHANGES.rows, SETTINGS_ANSWERS, OWN_SCREENS);
});
