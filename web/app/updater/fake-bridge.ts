// A stand-in for the shell's bridge in tests: answers by command key, records each call.
import type { NativeBridge } from './native';

export type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBridge extends NativeBridge {
  calls: { key: string; args: Record<string, unknown> }[];
  /** The channels handed out, in order, with the function their messages reach. */
  channels: ((message: unknown) => void)[];
  answers: Map<string, Answer>;
  keys(): string[];
}

export function fakeBridge(answers: Record<string, Answer> = {}): FakeBridge {
  const bridge: FakeBridge = {
    calls: [],
    channels: [],
    answers: new Map(Object.entries(answers)),
    keys: () => bridge.calls.map((call) => call.key),
    async invoke<T>(key: string, args: Record<string, unknown> = {}): Promise<T> {
      bridge.calls.push({ key, args });
      const answer = bridge.answers.get(key);
      if (!answer) throw `Command ${key} not allowed by ACL`;
      return (await answer(args)) as T;
    },
    channel(onMessage) {
      bridge.channels.push(onMessage);
      return `__CHANNEL__:${bridge.channels.length}`;
    },
  };
  return bridge;
}

export const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
export const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0';
export const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko)';
