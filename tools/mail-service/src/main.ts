// Starts the development mail service: npx tsx tools/mail-service/src/main.ts --port 8787 [--print-demo]
import { parseArgs } from 'node:util';
import { DEMO_ACCOUNTS } from './fixture';
import { DEFAULT_SEED, DEFAULT_SIZE, startService } from './service';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '8787' },
    host: { type: 'string', default: '127.0.0.1' },
    seed: { type: 'string', default: String(DEFAULT_SEED) },
    size: { type: 'string', default: String(DEFAULT_SIZE) },
    'web-origin': { type: 'string' },
    'hold-for-seconds': { type: 'boolean', default: false },
    'print-demo': { type: 'boolean', default: false },
    help: { type: 'boolean', default: false },
  },
});

if (values.help) {
  console.log(`Usage: main.ts [--port 8787] [--host 127.0.0.1] [--seed N] [--size N] [--web-origin URL] [--hold-for-seconds] [--print-demo]`);
  process.exit(0);
}

function integer(name: string, raw: string, min: number, max: number): number {
  const n = Number(raw);
  if (!Number.isInteger(n) || n < min || n > max) {
    console.error(`mail-service: --${name} must be a whole number from ${min} to ${max}`);
    process.exit(2);
  }
  return n;
}

const port = integer('port', values.port!, 0, 65535);
const service = await startService({
  port,
  host: values.host,
  seed: integer('seed', values.seed!, 0, 2 ** 32 - 1),
  size: integer('size', values.size!, 0, 200_000),
  options: {
    ...(values['web-origin'] ? { webOrigin: values['web-origin'] } : {}),
    holdField: values['hold-for-seconds'] ? 'holdForSeconds' : 'undoSeconds',
  },
}).catch((err: NodeJS.ErrnoException) => {
  console.error(err.code === 'EADDRINUSE' ? `mail-service: port ${port} is already in use` : `mail-service: ${err.message}`);
  process.exit(1);
});

console.log(`mail-service: listening on ${service.origin}`);
if (values['print-demo']) {
  const demo = DEMO_ACCOUNTS[0];
  console.log(`mail-service: demo sign-in  address: ${demo.email}  password: ${demo.password}`);
}

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.once(signal, () => {
    void service.close().then(() => process.exit(0));
  });
}
