// Address checks shared by every place that takes an address or a domain from a request.

const ADDRESS = /^[^\s@<>,;"]+@[^\s@<>,;"]+\.[^\s@<>,;"]+$/;
const DOMAIN = /^(?=.{1,253}$)[a-z0-9-]+(\.[a-z0-9-]+)+$/;

export function isAddress(value: string): boolean {
  return ADDRESS.test(value);
}

export function isDomain(value: string): boolean {
  return DOMAIN.test(value);
}
