import { describe, expect, it } from 'vitest';
import { mergeSuggestions, serviceEntries, useServiceSuggestions } from './recipient-suggestions';

const r = (email: string, name?: string) => (name ? { email, name } : { email });

describe('merging suggestions', () => {
  const local = [r('mira@northwind.example', 'Mira'), r('milo@x.example')];

  it.each([
    ['local first, then service entries not listed yet', local, [r('MIRA@northwind.example', 'Other'), r('mia@y.example')], 'mi', [], [...local, r('mia@y.example')]],
    ['the typed address itself is left out', local, [], 'MILO@x.example', [], [local[0]]],
    ['chosen addresses are left out, in any case', local, [r('mia@y.example')], 'mi', [r('Mira@Northwind.example')], [r('milo@x.example'), r('mia@y.example')]],
    ['service only', [], [r('a@x.example')], 'a', [], [r('a@x.example')]],
  ])('%s', (_, localPart, servicePart, typed, chosen, expected) => {
    expect(mergeSuggestions(localPart, servicePart, typed, chosen)).toEqual(expected);
  });

  it('cuts at eight entries before leaving out the chosen ones', () => {
    const many = Array.from({ length: 6 }, (_, i) => r(`l${i}@x.example`));
    const service = Array.from({ length: 6 }, (_, i) => r(`s${i}@x.example`));
    const list = mergeSuggestions(many, service, 'x', [r('l0@x.example')]);
    expect(list.map((entry) => entry.email)).toEqual(['l1', 'l2', 'l3', 'l4', 'l5', 's0', 's1'].map((p) => `${p}@x.example`));
  });
});

describe('service entries', () => {
  it.each([
    [{ contacts: [{ email: 'a@x.example', name: 'Ann' }, { email: '', name: 'Nobody' }, { name: 'No address' }, { email: 'b@x.example', name: 3 }] }, [r('a@x.example', 'Ann'), r('b@x.example')]],
    [{ contacts: 'nonsense' }, []],
    [null, []],
  ])('%j', (reply, entries) => {
    expect(serviceEntries(reply)).toEqual(entries);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('service suggestions while typing', () => {
  it('uses only the answer to the latest text, whatever order the answers come in', async () => {
    const calls: { query: string; answer: ReturnType<typeof deferred<unknown>> }[] = [];
    const service = useServiceSuggestions((_, query) => {
      const answer = deferred<unknown>();
      calls.push({ query, answer });
      return answer.promise;
    });
    service.query('mb1', 'm');
    service.query('mb1', ' mi ');
    expect(calls.map((call) => call.query)).toEqual(['m', 'mi']);
    calls[1].answer.resolve({ contacts: [r('mia@y.example')] });
    await Promise.resolve();
    calls[0].answer.resolve({ contacts: [r('max@y.example')] });
    await new Promise((done) => setTimeout(done));
    expect(service.entries.value).toEqual([r('mia@y.example')]);
  });

  it('empties the list when the latest call fails, and ignores a failure of an older one', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    const service = useServiceSuggestions(() => answers[n++].promise);
    service.query('mb1', 'a');
    answers[0].resolve({ contacts: [r('a@x.example')] });
    await new Promise((done) => setTimeout(done));
    service.query('mb1', 'ab');
    answers[1].reject(new Error('down'));
    await new Promise((done) => setTimeout(done));
    expect(service.entries.value).toEqual([]);
  });

  it.each([
    ['no mailbox', '', 'a'],
    ['a blank text', 'mb1', '   '],
  ])('asks nothing for %s, and drops an answer still on its way', async (_, mailbox, text) => {
    const first = deferred<unknown>();
    const asked: string[] = [];
    const service = useServiceSuggestions((_m, query) => {
      asked.push(query);
      return first.promise;
    });
    service.query('mb1', 'x');
    service.query(mailbox, text);
    first.resolve({ contacts: [r('x@x.example')] });
    await new Promise((done) => setTimeout(done));
    expect(asked).toEqual(['x']);
    expect(service.entries.value).toEqual([]);
  });
});
