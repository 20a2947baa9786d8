import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api/errors';
import { failureLine, reportFailure } from './no-answer';

const lost = () => Object.assign(new ApiError('Network error'), { outcome: 'unknown' as const });
const NO_ANSWER: [string, string, string] = ['warning', 'No answer from the mail service', 'It may have made the change all the same: what you see now is what it holds.'];

function recorder() {
  const told: [string, string, string?][] = [];
  return { told, toasts: { toastError: (title: string, message?: string) => void told.push(['error', title, message]), toastWarning: (title: string, message?: string) => void told.push(['warning', title, message]) } };
}

describe('telling a failed change', () => {
  it.each([
    ['a refusal with its reason', new ApiError('Mailbox is locked', 500), [['error', 'Delete failed', 'Mailbox is locked']]],
    ['a failure before any request', new Error(''), [['error', 'Delete failed', 'fallback']]],
    ['a lost answer', lost(), [NO_ANSWER]],
  ])('as a notice: %s', (_case, failure, told) => {
    const record = recorder();
    reportFailure(record.toasts, 'Delete failed', failure, 'fallback');
    expect(record.told).toEqual(told);
  });

  it.each([
    ['a refusal gives its reason on the line and no notice', new ApiError('Code expired', 400), 'Code expired', []],
    ['a lost answer says so on the line and as a notice, since the page is made anew', lost(), 'No answer from the mail service', [NO_ANSWER]],
  ])('on a form\'s line: %s', (_case, failure, line, told) => {
    const record = recorder();
    expect(failureLine(record.toasts, failure, 'fallback')).toBe(line);
    expect(record.told).toEqual(told);
  });
});
