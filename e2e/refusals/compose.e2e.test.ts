// Changes made from the composer and its assistant while the development mail service refuses
// them: whatever was typed stays in the window, and nothing claims it went out.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepChangeRows } from './change-row';
import { COMPOSE_CHANGES } from './compose-rows';

describe('compose changes the service refuses', () => {
  const mail = useMailPage({
    browser: { viewport: { width: 1400, height: 900 } },
    // Sends are held for undo, so a cancel has something to take back.
    before: (service) => service.setOptions({ holdField: 'undoSeconds' }),
    signIn: { timeout: 90_000, untilRows: true },
  });
  sweepChangeRows(mail, COMPOSE_CHANGES.rows);
});
