// Texts of the composer's modules outside components: the catalogue in the current language.
import { i18n } from '@/i18n';

export function composeText(key: string, params?: Record<string, unknown>): string {
  return params ? i18n.global.t(key, params) : i18n.global.t(key);
}
