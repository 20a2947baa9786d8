// Every endpoint that changes something has a row in one area's table of the refusal sweep (or
// is listed as not yet driven), so an endpoint added later without a row fails here.
import { describe, expect, it } from 'vitest';
import { MAIL_ENDPOINTS, type MailEndpointName } from '../../web/api/mail-endpoints';
import { COMPOSE_CHANGES } from './compose-rows';
import { MAIL_CHANGES } from './mail-rows';
import { PEOPLE_CHANGES } from './people-rows';
import { SETTINGS_CHANGES } from './settings-rows';

const AREAS = { mail: MAIL_CHANGES, compose: COMPOSE_CHANGES, people: PEOPLE_CHANGES, settings: SETTINGS_CHANGES };
/** Sign-in and search change nothing. */
const NOT_CHANGES = new Set<MailEndpointName>(['loginMailbox', 'searchMessages']);

describe('the refusal sweep', () => {
  it('has one row, in one area, for every endpoint that changes something', () => {
    const changing = (Object.keys(MAIL_ENDPOINTS) as MailEndpointName[]).filter((name) => MAIL_ENDPOINTS[name].verb !== 'GET' && !NOT_CHANGES.has(name));
    const claims = Object.entries(AREAS).flatMap(([area, { rows, notYetSwept }]) => [...Object.keys(rows), ...notYetSwept].map((name) => `${name} in ${area}`));
    const claimed = claims.map((claim) => claim.split(' ')[0]);
    expect(changing.filter((name) => !claimed.includes(name))).toEqual([]);
    expect(claims.filter((claim) => claimed.filter((name) => name === claim.split(' ')[0]).length > 1)).toEqual([]);
    expect(claimed.filter((name) => !changing.includes(name as MailEndpointName))).toEqual([]);
  });
});
