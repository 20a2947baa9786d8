import { describe, expect, it } from 'vitest';
import { ChangeLog } from './changes';

describe('ChangeLog', () => {
  it('collapses several changes of one message into its latest kind, keeping "created" through updates', () => {
    const log = new ChangeLog();
    const start = log.state;
    log.record('created', 'a');
    log.record('updated', 'a');
    log.record('updated', 'b');
    log.record('updated', 'c');
    log.record('destroyed', 'c');
    expect(log.since(start)).toMatchObject({ created: ['a'], updated: ['b'], destroyed: ['c'], resync: false, hasMoreChanges: false, newState: log.state });
  });

  it('hands out long change lists in batches with hasMoreChanges', () => {
    const log = new ChangeLog(100, 3);
    const start = log.state;
    for (const id of ['a', 'b', 'c', 'd', 'e']) log.record('updated', id);
    const first = log.since(start);
    expect(first).toMatchObject({ updated: ['a', 'b', 'c'], hasMoreChanges: true });
    const second = log.since(first.newState);
    expect(second).toMatchObject({ updated: ['d', 'e'], hasMoreChanges: false, newState: log.state });
  });

  it.each([
    ['not a number', 'abc'],
    ['ahead of the log', '50'],
    ['older than what is kept', '1'],
  ])('asks for a resync from a state %s', (_name, since) => {
    const log = new ChangeLog(2);
    for (const id of ['a', 'b', 'c', 'd']) log.record('updated', id);
    expect(log.since(since)).toMatchObject({ resync: true, newState: log.state, created: [], updated: [], destroyed: [] });
  });

  it('still serves the oldest kept state', () => {
    const log = new ChangeLog(2);
    for (const id of ['a', 'b', 'c', 'd']) log.record('updated', id);
    expect(log.since('2')).toMatchObject({ resync: false, updated: ['c', 'd'] });
  });
});
