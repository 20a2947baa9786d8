import { networkInterfaces } from 'node:os';
import { describe, expect, it } from 'vitest';
import { startTestService } from './test-client';

const outside = Object.values(networkInterfaces()).flat().find((i) => i && !i.internal && i.family === 'IPv4');

describe('control interface', () => {
  // Needs an address of this machine that is not loopback, so the request arrives from outside loopback.
  it.skipIf(!outside)('refuses callers that do not come from loopback while the API still answers them', async () => {
    const client = await startTestService({ host: '0.0.0.0' });
    try {
      const port = new URL(client.origin).port;
      const base = `http://${outside!.address}:${port}`;
      const reset = await fetch(`${base}/__control/reset`, { method: 'POST' });
      expect(reset.status).toBe(403);
      expect((await fetch(`${base}/__control/requests`)).status).toBe(403);
      expect((await fetch(`${base}/api/mail/health`)).status).toBe(200);
      expect((await fetch(`http://127.0.0.1:${port}/__control/requests`)).status).toBe(200);
    } finally {
      await client.service.close();
    }
  });
});
