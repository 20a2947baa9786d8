// The settings requests sent from the other places that send them (the command palette, the
// filters and block list tools, the alias editor, a pending forwarding's Cancel) while the
// development mail service refuses them.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepChangeRows } from './change-row';
import { SETTINGS_SIBLINGS } from './settings-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('settings changes the service refuses, from their other places', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { firstLoad: false } });
  sweepChangeRows(mail, SETTINGS_SIBLINGS, { loadsOwnScreen: true });
});
