// What the request layer says when the service says nothing itself, in the user's language:
// looked up when the failure happens, so a language chosen later is the one shown.
import { i18n, t } from '@/i18n';
import { MAIL_ENDPOINTS, type MailEndpoint, type MailEndpointName } from './mail-endpoints';

export const networkErrorText = () => t('request.networkError');
export const timedOutText = () => t('request.timedOut');
export const requestFailedText = () => t('request.failed');
export const rateLimitedText = () => t('request.rateLimited');
export const uploadStalledText = () => t('request.uploadStalled');
export const keyReusedText = () => t('request.keyReused');

/** The text a refused call of the endpoint fails with. */
export function endpointFailureText(name: MailEndpointName): string {
  const key = `endpoints.failure.${name}`;
  return i18n.global.te(key, 'en') ? t(key) : MAIL_ENDPOINTS[name].failure;
}

/** The outcome of a call that answers {message}, when the reply has none; empty for an endpoint without one. */
export function endpointDoneText(name: MailEndpointName): string {
  const key = `endpoints.done.${name}`;
  return i18n.global.te(key, 'en') ? t(key) : ((MAIL_ENDPOINTS[name] as MailEndpoint).done ?? '');
}

/**
 * A service text that is one of this client's own (the service and the client share the English
 * of "Invalid email or password" and its like): shown in the user's language. Any other text of
 * the service is shown as it came.
 */
export function knownServiceText(text: string): string {
  for (const name of Object.keys(MAIL_ENDPOINTS) as MailEndpointName[]) {
    const endpoint: MailEndpoint = MAIL_ENDPOINTS[name];
    if (endpoint.failure === text) return endpointFailureText(name);
    if (endpoint.done === text) return endpointDoneText(name);
  }
  return text;
}
