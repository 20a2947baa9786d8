// The rate-limit reply becomes one toast; the gate keeps a burst of such replies to one notice.
import { t } from '@/i18n';
import { useToast } from '@/ui/toast';
import { rateLimitedText } from './request-texts';

const TOAST_DURATION_MS = 8_000;
const GATE_MS = 5_000;

/** Shared by every client: while set, no further rate-limit toast is shown. */
let gate: ReturnType<typeof setTimeout> | null = null;

/** The AI assistance reports its own hourly limit in its panel: a second, global toast would only repeat it. */
export function reportsOwnRateLimit(path: string): boolean {
  return /\/ai\//.test(path.split('?')[0]);
}

/** Shows the toast unless one went out in the last 5 s; returns the text the failure carries. */
export function reportRateLimit(message: string | undefined): string {
  const text = message || rateLimitedText();
  const title = text.includes('login attempt') || text.includes('password reset')
    ? t('request.rateLimitExceededTitle')
    : t('request.rateLimitTitle');
  if (gate === null) {
    useToast().error(title, text, TOAST_DURATION_MS);
    gate = setTimeout(() => {
      gate = null;
    }, GATE_MS);
  }
  return text;
}
