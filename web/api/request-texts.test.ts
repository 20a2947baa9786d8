import { afterEach, describe, expect, it, vi } from 'vitest';
import { readCatalogueSources } from '@/i18n/build/catalogue-sources';
import { setLocale } from '@/i18n';
import { ApiError } from './errors';
import { MailApiService } from './mail-api-service';
import { MAIL_ENDPOINTS } from './mail-endpoints';
import { json, stubFetch } from './fetch-stub';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

async function failureOf(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (failure) {
    expect(failure).toBeInstanceOf(ApiError);
    return (failure as ApiError).message;
  }
  throw new Error('the call did not fail');
}

afterEach(() => {
  setLocale('en');
  vi.unstubAllGlobals();
});

describe('the request layer in the user\'s language', () => {
  it('keeps the English of every endpoint text in the catalogue as the table has it', () => {
    const english = readCatalogueSources().en.endpoints as { failure: Record<string, string>; done: Record<string, string> };
    for (const [name, endpoint] of Object.entries(MAIL_ENDPOINTS)) {
      expect(english.failure[name], name).toBe(endpoint.failure);
      expect(english.done[name], name).toBe('done' in endpoint ? endpoint.done : undefined);
    }
  });

  it.each([
    ['a network drop', () => stubFetch(new TypeError('Failed to fetch'), new TypeError('Failed to fetch')), 'Netzwerkfehler oder Server nicht erreichbar'],
    ['the service\'s known refusal of a sign-in', () => stubFetch(json({ success: false, error: { message: 'Invalid email or password' } }, 401)), 'Falsche E-Mail-Adresse oder falsches Passwort'],
    ['a refusal without any text', () => stubFetch(json({ success: false }, 500)), 'Anfrage fehlgeschlagen'],
    ['a refusal in the service\'s own words', () => stubFetch(json({ success: false, error: { message: 'Mailbox locked by admin' } }, 403)), 'Mailbox locked by admin'],
    ['a refused call whose reply says nothing', () => stubFetch(json({ success: false })), 'Falsche E-Mail-Adresse oder falsches Passwort'],
  ])('shows %s in German', async (_label, stub, text) => {
    setLocale('de');
    stub();
    const api = new MailApiService('http://svc.test');
    expect(await failureOf(api.loginMailbox('a@b.c', 'x'))).toBe(text);
  });

  it('says an outcome the service left out, or gave in the client\'s own English, in German', async () => {
    setLocale('de');
    stubFetch(json({ success: true }), json({ success: true, message: 'Label deleted' }), json({ success: true, message: 'Done by rule 4' }));
    const api = new MailApiService('http://svc.test');
    expect(await api.deleteContact('c1')).toEqual({ message: 'Kontakt gelöscht' });
    expect(await api.deleteLabel('m1', 'l1')).toEqual({ message: 'Label gelöscht' });
    expect(await api.deleteLabel('m1', 'l1')).toEqual({ message: 'Done by rule 4' });
  });
});
