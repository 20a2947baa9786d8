// Creates whose answer is lost after the service made the record (the connection closes before
// the answer): the screen claims neither success nor failure but says the outcome is unknown,
// keeps what was typed, and its retry gets the record made instead of a second one.
import { describe, expect, it } from 'vitest';
import { MAIL_ENDPOINTS, type MailEndpoint, type MailEndpointName } from '../../web/api/mail-endpoints';
import { artifactsFolder } from '../harness/artifacts';
import { useMailPage } from '../harness/mail-page';
import { closeToasts, successToasts, toast } from './change-row';
import { LOST_CREATES } from './lost-create-rows';
import { INVITATION_MAILBOX } from './small-mailbox';

const ARTIFACTS = artifactsFolder('refusals');

describe('creates whose answer is lost', () => {
  const mail = useMailPage({ size: INVITATION_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });

  it('has a row for every endpoint that makes a record', () => {
    const creates = (Object.keys(MAIL_ENDPOINTS) as MailEndpointName[]).filter((name) => (MAIL_ENDPOINTS[name] as MailEndpoint).creates);
    const driven = new Set(Object.keys(LOST_CREATES).map((row) => row.split(' ')[0]));
    expect(creates.filter((name) => !driven.has(name))).toEqual([]);
    expect([...driven].filter((name) => !creates.includes(name as MailEndpointName))).toEqual([]);
  });

  it.each(Object.entries(LOST_CREATES))('%s: unknown, not failed; Try again makes exactly one', async (name, row) => {
    const { page, origin, service } = mail;
    await service.clearFaults();
    // Each trigger loads the screen it starts on: nothing to load before it.
    await service.injectFault({ kind: 'gateway-lost', method: 'POST', path: row.path });
    const id = await row.trigger(page, origin, service);

    const said = (row.unconfirmedAt ? row.unconfirmedAt(page) : toast(page, 'Not confirmed')).filter({ hasText: row.unconfirmed });
    await said.first().waitFor({ timeout: 20_000 });
    await page.screenshot({ path: `${ARTIFACTS}lost-${name.replaceAll(' ', '-')}.png` });
    expect(await successToasts(page).count()).toBe(0);
    expect(await page.locator('.toast-card[data-toast-type="error"]').count()).toBe(0);
    // The service made it; only its answer was lost.
    expect(await row.made(page, id)).toBe(1);

    if (row.retry) await row.retry(page, id);
    else await toast(page, row.unconfirmed).locator('.toast-action').click();
    await row.done(page, id).first().waitFor({ timeout: 20_000 });
    // Confirmed, by whichever retry: nothing says "not confirmed" any more.
    await toast(page, row.unconfirmed).waitFor({ state: 'detached', timeout: 5_000 });
    expect(await row.made(page, id)).toBe(1);
    await closeToasts(page);
    await expect.poll(() => row.shown(page, origin, id), { timeout: 30_000 }).toBe(1);
    expect(await row.made(page, id)).toBe(1);
  }, 120_000);
});
