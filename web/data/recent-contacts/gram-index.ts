// An index from every run of one to three characters to the entries whose text holds it.
// A query's candidates are the postings of its rarest gram: a superset of the entries that
// contain the query, in ascending entry order, found without reading any other entry.

const MAX_GRAM = 3;

function gramsOf(text: string): Set<string> {
  const grams = new Set<string>();
  for (let start = 0; start < text.length; start += 1) {
    for (let size = 1; size <= MAX_GRAM && start + size <= text.length; size += 1) {
      grams.add(text.slice(start, start + size));
    }
  }
  return grams;
}

/** Inserts `value` into the ascending list unless it is there already. */
function insertSorted(list: number[], value: number): void {
  if (list.length === 0 || list[list.length - 1] < value) {
    list.push(value);
    return;
  }
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (list[middle] < value) low = middle + 1;
    else high = middle;
  }
  if (list[low] !== value) list.splice(low, 0, value);
}

const NONE: readonly number[] = [];

export class GramIndex {
  private readonly postings = new Map<string, number[]>();

  /** Indexes one lower-cased text of the entry `ordinal`. */
  add(ordinal: number, text: string): void {
    for (const gram of gramsOf(text)) {
      let list = this.postings.get(gram);
      if (!list) {
        list = [];
        this.postings.set(gram, list);
      }
      insertSorted(list, ordinal);
    }
  }

  /** Entries that may contain `query` (lower case), ascending. */
  candidates(query: string): readonly number[] {
    if (query.length <= MAX_GRAM) return this.postings.get(query) ?? NONE;
    let best: readonly number[] | undefined;
    for (let start = 0; start + MAX_GRAM <= query.length; start += 1) {
      const list = this.postings.get(query.slice(start, start + MAX_GRAM));
      if (!list) return NONE;
      if (!best || list.length < best.length) best = list;
    }
    return best ?? NONE;
  }
}
