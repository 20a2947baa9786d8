// The inline replies on screen, each under its own id: a send's answer comes back to the reply
// that sent it, even when the user has meanwhile closed it or opened another.
let counter = 0;
const open = new Map<string, () => void>();

/** A new id for a reply as it opens; `release` gives it its Send back after a failure. */
export function registerReply(messageId: string, release: () => void): string {
  counter += 1;
  const id = `${messageId}#${counter}`;
  open.set(id, release);
  return id;
}

export function unregisterReply(id: string): void {
  open.delete(id);
}

export function isReplyOpen(id: string): boolean {
  return open.has(id);
}

/** Lets the reply send again; false when it is no longer on screen. */
export function releaseReply(id: string): boolean {
  const release = open.get(id);
  release?.();
  return release !== undefined;
}
