// What the composer tells the user about windows set aside or brought back on an account
// change. Switching and signing out reload the page right after, so a notice is also held in
// the session for a moment and shown again by the page that loads next.
import { useToast } from '@/ui/toast';

const NOTICES_KEY = 'velmora.composer.notices';
/** A notice older than this belongs to an earlier page, not to the load that follows the change. */
const NOTICE_LIFETIME_MS = 30_000;

interface Notice {
  title: string;
  body: string;
  at: number;
}

function readNotices(): Notice[] {
  try {
    const stored = JSON.parse(sessionStorage.getItem(NOTICES_KEY) ?? '[]') as unknown;
    return Array.isArray(stored) ? (stored as Notice[]) : [];
  } catch {
    return [];
  }
}

function writeNotices(notices: Notice[]): void {
  try {
    if (notices.length === 0) sessionStorage.removeItem(NOTICES_KEY);
    else sessionStorage.setItem(NOTICES_KEY, JSON.stringify(notices));
  } catch {
    // Without session storage the notice shows on this page only.
  }
}

export function announce(title: string, body: string): void {
  useToast().info(title, body);
  writeNotices([...readNotices(), { title, body, at: Date.now() }]);
}

/** Shows, once, the notices of an account change that reloaded the page. */
export function showCarriedNotices(): void {
  const now = Date.now();
  const notices = readNotices().filter((notice) => now - notice.at < NOTICE_LIFETIME_MS);
  writeNotices([]);
  for (const notice of notices) useToast().info(notice.title, notice.body);
}
