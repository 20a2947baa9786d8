import { describe, expect, it } from 'vitest';
import { Router, type RouteContext } from './router';

describe('Router', () => {
  const router = new Router<RouteContext>()
    .on('PUT', '/m/:mailboxId/messages/:id/read', () => undefined)
    .on('DELETE', '/m/:mailboxId/messages/:id', () => undefined);

  it.each([
    ['/m/mb1/messages/a%2Fb%2Bc:2,S/read', 'a/b+c:2,S'],
    ['/m/mb1/messages/plain+id/read', 'plain+id'],
  ])('decodes %s into the id %s, keeping an encoded "/" inside the segment', (path, id) => {
    const found = router.match('PUT', path);
    expect('params' in found && found.params).toEqual({ mailboxId: 'mb1', id });
  });

  it('names the allowed verbs when only the verb is wrong, and nothing for an unknown path', () => {
    expect(router.match('GET', '/m/mb1/messages/x')).toEqual({ allowed: ['DELETE'] });
    expect(router.match('GET', '/m/mb1/other')).toEqual({ allowed: [] });
    expect(router.match('PUT', '/m/mb1/messages/%E0%A4%A/read')).toEqual({ allowed: [] });
  });
});
