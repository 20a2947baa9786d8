// Changes made from the contacts and calendar screens and the reader's invitations while the
// development mail service refuses them.
import { describe } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { sweepChangeRows } from './change-row';
import { PEOPLE_CHANGES } from './people-rows';

describe('contacts and calendar changes the service refuses', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  sweepChangeRows(mail, PEOPLE_CHANGES.rows);
});
