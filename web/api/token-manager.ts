// Token storage in local storage, read by the request layer on every call.

export interface AuthUser {
  _id: string;
  type: string;
  language?: string;
}

export const AUTH_TOKEN_KEY = 'auth_token';
export const AUTH_USER_KEY = 'auth_user';
export const REFRESH_TOKEN_KEY = 'refresh_token';
export const CSRF_TOKEN_KEY = 'csrf_token';
const INVITATIONS_MODAL_KEY = 'invitations_modal_shown';

function isAuthUser(value: unknown): value is AuthUser {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return typeof record._id === 'string' && record._id !== ''
    && typeof record.type === 'string' && record.type !== '';
}

export class TokenManager {
  static getToken(): string | null {
    return localStorage.getItem(AUTH_TOKEN_KEY);
  }

  static setToken(token: string): void {
    localStorage.setItem(AUTH_TOKEN_KEY, token);
  }

  static removeToken(): void {
    for (const key of [AUTH_TOKEN_KEY, AUTH_USER_KEY, REFRESH_TOKEN_KEY, CSRF_TOKEN_KEY]) {
      localStorage.removeItem(key);
    }
    sessionStorage.removeItem(INVITATIONS_MODAL_KEY);
    window.dispatchEvent(new CustomEvent('auth-change'));
  }

  /** The stored user; a corrupt record clears the whole session rather than half-trusting it. */
  static getUser(): AuthUser | null {
    const raw = localStorage.getItem(AUTH_USER_KEY);
    if (!raw) return null;
    let parsed: unknown;
    try {
      parsed = JSON.parse(raw);
    } catch {
      parsed = undefined;
    }
    if (!isAuthUser(parsed)) {
      TokenManager.removeToken();
      return null;
    }
    return parsed;
  }

  static getCsrfToken(): string | null {
    return localStorage.getItem(CSRF_TOKEN_KEY);
  }
}
