// The mail service's API origin is a build setting; no other origin is written anywhere in the client.
export function getApiOrigin(): string {
  return __VELMORA_API_ORIGIN__.replace(/\/+$/, '');
}
