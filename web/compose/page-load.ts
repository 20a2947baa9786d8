// Full page loads that leave the composer for another screen of the workspace.

/** The mail page opened on the settings screen's signatures section. */
export const MANAGE_SIGNATURES_URL = '/webmail?tool=settings&settingsSection=signatures';

export function loadPage(url: string): void {
  window.location.assign(url);
}
