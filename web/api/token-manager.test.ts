import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TokenManager } from './token-manager';

function fillSession(user: string) {
  localStorage.setItem('auth_token', 't');
  localStorage.setItem('auth_user', user);
  localStorage.setItem('refresh_token', 'r');
  localStorage.setItem('csrf_token', 'c');
  localStorage.setItem('webmail_token', 't');
  sessionStorage.setItem('invitations_modal_shown', '1');
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('TokenManager', () => {
  it('removeToken clears the session keys only and announces the change', () => {
    fillSession('{}');
    const changes = vi.fn();
    window.addEventListener('auth-change', changes);
    TokenManager.removeToken();
    window.removeEventListener('auth-change', changes);
    expect(Object.keys(localStorage)).toEqual(['webmail_token']);
    expect(sessionStorage.getItem('invitations_modal_shown')).toBeNull();
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it('returns a well-formed stored user', () => {
    fillSession(JSON.stringify({ _id: 'u1', type: 'mailbox', language: 'de' }));
    expect(TokenManager.getUser()).toEqual({ _id: 'u1', type: 'mailbox', language: 'de' });
    expect(TokenManager.getToken()).toBe('t');
  });

  it.each([
    ['not JSON', '{broken'],
    ['a JSON string', JSON.stringify('{"_id":"u1","type":"mailbox"}')],
    ['an array', '[]'],
    ['without _id', JSON.stringify({ type: 'mailbox' })],
    ['without type', JSON.stringify({ _id: 'u1' })],
  ])('treats a stored user that is %s as a corrupt session', (_label, user) => {
    fillSession(user);
    expect(TokenManager.getUser()).toBeNull();
    expect(TokenManager.getToken()).toBeNull();
    expect(TokenManager.getCsrfToken()).toBeNull();
  });

  it('returns nothing and keeps the token when no user is stored', () => {
    TokenManager.setToken('t2');
    expect(TokenManager.getUser()).toBeNull();
    expect(TokenManager.getToken()).toBe('t2');
  });
});
