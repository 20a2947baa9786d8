import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';

const MAIN = fileURLToPath(new URL('./main.ts', import.meta.url));
let child: ChildProcess | null = null;

afterEach(() => {
  child?.kill('SIGTERM');
  child = null;
});

/** Starts the command and collects its output until `until` matches or it exits. */
function run(args: string[], until: RegExp): Promise<{ out: string; code: number | null }> {
  return new Promise((resolve) => {
    child = spawn(process.execPath, ['--import', 'tsx', MAIN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const take = (chunk: Buffer) => {
      out += chunk.toString();
      if (until.test(out)) resolve({ out, code: null });
    };
    child.stdout!.on('data', take);
    child.stderr!.on('data', take);
    child.on('exit', (code) => resolve({ out, code }));
  });
}

describe('the start command', () => {
  it('prints its address and the demo sign-in, which the service accepts', async () => {
    const { out } = await run(['--port', '0', '--print-demo'], /password: \S+/);
    const origin = /listening on (http:\/\/\S+)/.exec(out)![1];
    const [, email, password] = /address: (\S+)\s+password: (\S+)/.exec(out)!;
    const reply = await fetch(`${origin}/api/mail/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, password }),
    });
    expect(reply.status).toBe(200);
    expect(((await reply.json()) as { data: { token: string } }).data.token.split('.')).toHaveLength(3);
  }, 20_000);

  it('refuses a bad option value with a clear message', async () => {
    const { out, code } = await run(['--port', 'eighty'], /$^/);
    expect(code).toBe(2);
    expect(out).toContain('--port must be a whole number');
  }, 20_000);
});
