// Changes made from the composer and its assistant: sending, drafts, scheduled and confidential
// mail, cancelling a submission, uploads and the assistant's requests.
import type { ChangeSweepArea } from './change-row';

export const COMPOSE_CHANGES: ChangeSweepArea = {
  rows: {},
  notYetSwept: [
    'sendEmail', 'saveDraft', 'sendScheduled', 'sendConfidential', 'cancelSubmission', 'uploadAttachment',
    'aiDraftReply', 'aiTranslate', 'aiDetectLanguage', 'aiSummarize', 'aiAdjustTone',
  ],
};
