// The client's routes and the guard that sends a user who is not signed in to the login page.
import {
  createRouter,
  type RouteComponent,
  type RouteLocationNormalized,
  type RouteLocationRaw,
  type RouteRecordRaw,
  type Router,
  type RouterHistory,
} from 'vue-router';
import { readKey } from '@/data/storage';

/** Where the accounts store keeps the active account's token. */
export const WEBMAIL_TOKEN_KEY = 'webmail_token';

export const LOGIN_PATH = '/webmail/login';
export const WEBMAIL_PATH = '/webmail';

/** Signed in means a non-empty active token; expiry and the account list are not consulted. */
export function hasWebmailToken(): boolean {
  return Boolean(readKey(WEBMAIL_TOKEN_KEY));
}

function signedInHome(): string {
  return hasWebmailToken() ? WEBMAIL_PATH : LOGIN_PATH;
}

type LazyPage = () => Promise<RouteComponent | { default: RouteComponent }>;

export interface RoutePages {
  login: LazyPage;
  webmail: LazyPage;
  confidentialViewer: LazyPage;
}

// Each page is its own chunk, loaded on first use; the three mail routes share one.
export const routePages: RoutePages = {
  login: () => import('./pages/LoginPage.vue'),
  webmail: () => import('@/mail/workspace/WebmailPage.vue'),
  confidentialViewer: () => import('@/mail/reader/confidential/ConfidentialViewer.vue'),
};

export function createRoutes(pages: RoutePages = routePages): RouteRecordRaw[] {
  return [
    { path: '/', redirect: signedInHome },
    { path: LOGIN_PATH, name: 'webmail-login', component: pages.login },
    { path: WEBMAIL_PATH, name: 'webmail', component: pages.webmail },
    {
      path: '/webmail/settings',
      name: 'webmail-settings',
      component: pages.webmail,
      // The workspace opens the settings tool from its query.
      beforeEnter: (to) => (to.query.tool ? true : { path: WEBMAIL_PATH, query: { ...to.query, tool: 'settings' } }),
    },
    { path: '/webmail/:folder', name: 'webmail-folder', component: pages.webmail },
    // The token is optional so that a link cut short shows its error instead of the mail page.
    { path: '/confidential/:token?', name: 'confidential-viewer', component: pages.confidentialViewer },
    { path: '/:pathMatch(.*)*', redirect: signedInHome },
  ];
}

/** The guard's answer for a target: true to allow it, or where to go instead. */
export function guardRoute(to: Pick<RouteLocationNormalized, 'path' | 'query'>): true | RouteLocationRaw {
  if (to.path.startsWith('/confidential/')) return true;
  if (to.path === LOGIN_PATH) {
    // "?add=1" lets a signed-in user add another account.
    return hasWebmailToken() && to.query.add !== '1' ? WEBMAIL_PATH : true;
  }
  if (to.path.startsWith(WEBMAIL_PATH)) return hasWebmailToken() ? true : LOGIN_PATH;
  return true;
}

export function createAppRouter(history: RouterHistory, pages: RoutePages = routePages): Router {
  const router = createRouter({ history, routes: createRoutes(pages) });
  router.beforeEach((to) => guardRoute(to));
  return router;
}
