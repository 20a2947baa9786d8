// A small client of the web view's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), so a
// desktop test can read the page's state and the engine's console from outside the window.
// Only the debug build enables it: the shell turns developer extras on there.
import { createServer } from 'node:net';
import WebSocket from 'ws';
import { waitingOn } from '../harness/waiting-steps';

export interface ConsoleEntry {
  source: string;
  level: string;
  text: string;
}

export interface PageInspector {
  /** Evaluates an expression in the page and returns its value (JSON-serialisable). */
  evaluate<T>(expression: string): Promise<T>;
  /** Waits until the expression is truthy in the page. */
  waitFor(expression: string, timeoutMs?: number): Promise<void>;
  readonly console: ConsoleEntry[];
  close(): void;
}

/** A loopback port that was free a moment ago. */
export async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  await new Promise<void>((done) => server.close(() => done()));
  if (!address || typeof address === 'string') throw new Error('no free port');
  return address.port;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function pageSocketPath(port: number, timeoutMs: number): Promise<string> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      const path = /(\/socket\/\d+\/\d+\/WebPage)/.exec(listing)?.[1];
      if (path) return path;
    } catch {
      // The inspector server is not up yet.
    }
    await sleep(200);
  }
  throw new Error(`the web view offered no inspectable page on port ${port}`);
}

export async function inspectPage(port: number, timeoutMs = 60_000): Promise<PageInspector> {
  const path = await waitingOn(`the web view's inspector on port ${port}`, pageSocketPath(port, timeoutMs));
  const socket = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  const entries: ConsoleEntry[] = [];
  const pending = new Map<number, (reply: { result?: unknown; error?: { message: string } }) => void>();
  let nextId = 1;

  const targetId = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the inspector announced no page target')), timeoutMs);
    socket.on('error', reject);
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString()) as { method?: string; params?: Record<string, unknown> };
      if (message.method === 'Target.targetCreated') {
        clearTimeout(timer);
        resolve((message.params?.targetInfo as { targetId: string }).targetId);
      } else if (message.method === 'Target.dispatchMessageFromTarget') {
        const inner = JSON.parse(message.params?.message as string) as {
          id?: number;
          method?: string;
          params?: { message?: ConsoleEntry };
          result?: unknown;
          error?: { message: string };
        };
        if (inner.method === 'Console.messageAdded' && inner.params?.message) {
          const { source, level, text } = inner.params.message;
          entries.push({ source, level, text });
        } else if (inner.id !== undefined) {
          pending.get(inner.id)?.(inner);
          pending.delete(inner.id);
        }
      }
    });
  });

  function send(method: string, params: Record<string, unknown> = {}): Promise<{ result?: unknown; error?: { message: string } }> {
    const id = nextId++;
    const reply = new Promise<{ result?: unknown; error?: { message: string } }>((done) => pending.set(id, done));
    socket.send(
      JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId, message: JSON.stringify({ id, method, params }) } }),
    );
    return reply;
  }

  await send('Console.enable');

  async function evaluate<T>(expression: string): Promise<T> {
    const reply = await send('Runtime.evaluate', { expression: `JSON.stringify(${expression})`, returnByValue: true });
    if (reply.error) throw new Error(reply.error.message);
    const outcome = reply.result as { result: { value?: string; description?: string }; wasThrown?: boolean };
    if (outcome.wasThrown) throw new Error(outcome.result.description ?? 'the expression threw');
    return (outcome.result.value === undefined ? undefined : JSON.parse(outcome.result.value)) as T;
  }

  return {
    evaluate,
    waitFor(expression, waitMs = 30_000) {
      const until = async () => {
        const deadline = Date.now() + waitMs;
        while (Date.now() < deadline) {
          try {
            if (await evaluate<boolean>(`Boolean(${expression})`)) return;
          } catch {
            // The page is between documents.
          }
          await sleep(150);
        }
        throw new Error(`not true within ${waitMs} ms: ${expression}`);
      };
      return waitingOn(`the shell's page: ${expression}`, until());
    },
    console: entries,
    close: () => socket.close(),
  };
}
