import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/api';
import { changeSetting } from './setting-change';

describe('a setting changed outside the settings screen', () => {
  it.each([
    ['stored', () => Promise.resolve(), []],
    ['refused with a reason', () => Promise.reject(new ApiError('Mailbox is locked', 503)), [['Save failed', 'Mailbox is locked']]],
    ['refused without one', () => Promise.reject(new Error('')), [['Save failed', '']]],
  ])('%s: tells the user only of a refusal, and never rejects', async (_name, outcome, reports) => {
    const update = vi.fn(outcome);
    const told: string[][] = [];
    await changeSetting({ update }, { density: 'compact' }, (title, reason) => told.push([title, reason]));
    expect(update).toHaveBeenCalledWith({ density: 'compact' });
    expect(told).toEqual(reports);
  });
});
