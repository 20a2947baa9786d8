// The composer's changes answered late or not at all: the service does the work and holds its
// answer until released, or drops the connection where the answer would go.
import { describe } from 'vitest';
import { useMailPage } from '../harness/mail-page';
import { sweepLateAnswers, sweepLostAnswers } from './change-row';
import { COMPOSE_CHANGES } from './compose-rows';
import { COMPOSE_LATE_ANSWERS, COMPOSE_LOST_ANSWERS } from './compose-answer-rows';
import { SMALL_MAILBOX } from './small-mailbox';

describe('compose changes answered late or not at all', () => {
  const mail = useMailPage({
    size: SMALL_MAILBOX,
    browser: { viewport: { width: 1400, height: 900 } },
    before: (service) => service.setOptions({ holdField: 'undoSeconds' }),
    signIn: { timeout: 90_000, untilRows: true },
  });
  sweepLateAnswers(mail, COMPOSE_CHANGES.rows, COMPOSE_LATE_ANSWERS, { limit: 150_000 });
  sweepLostAnswers(mail, COMPOSE_CHANGES.rows, COMPOSE_LOST_ANSWERS, { limit: 150_000 });
});
