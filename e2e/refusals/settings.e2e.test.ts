// Changes made from the settings screens while the development mail service refuses them.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepChangeRows } from './change-row';
import { SETTINGS_CHANGES } from './settings-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('settings changes the service refuses', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepChangeRows(mail, SETTINGS_CHANGES.rows, { loadsOwnScreen: true });
});
