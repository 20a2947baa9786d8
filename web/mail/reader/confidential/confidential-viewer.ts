// The public confidential-message page's state: loading by token, the passcode prompt and the
// frame document for the body.
import { ref } from 'vue';
import { ApiError } from '@/api';
import { type FrameDocument, mailFrameDocument } from '@/mail/reader/rendering';
import { failureText } from '@/ui/toast/failure-text';
import { t } from '@/i18n';

export interface ConfidentialViewerMessage {
  sender: { displayName: string; address: string };
  subject: string;
  bodyHtml: string;
  bodyText: string;
  expiresAt: string;
  viewCount: number;
}

export type ConfidentialFetch = (token: string, passcode?: string) => Promise<ConfidentialViewerMessage>;

function asksForPasscode(failure: unknown): boolean {
  if (!(failure instanceof ApiError) || failure.statusCode !== 401) return false;
  const data = (failure.data as { data?: { passcodeRequired?: unknown } } | undefined)?.data;
  return data?.passcodeRequired === true;
}

export function useConfidentialViewer(token: string, fetchMessage: ConfidentialFetch) {
  const loading = ref(false);
  const message = ref<ConfidentialViewerMessage | null>(null);
  const passcodeRequired = ref(false);
  const passcode = ref('');
  const error = ref('');

  async function load(): Promise<void> {
    loading.value = true;
    error.value = '';
    const typed = passcode.value;
    try {
      message.value = await (typed ? fetchMessage(token, typed) : fetchMessage(token));
      passcodeRequired.value = false;
    } catch (failure) {
      if (asksForPasscode(failure)) {
        passcodeRequired.value = true;
        error.value = typed ? t('confidential.invalidPasscode') : '';
      } else {
        error.value = failureText(failure, t('confidential.loadFailed'));
      }
    } finally {
      loading.value = false;
    }
  }

  /** What the page does when it opens: without a token there is nothing to ask for. */
  async function start(): Promise<void> {
    if (!token) {
      error.value = 'Missing token';
      return;
    }
    await load();
  }

  return { token, loading, message, passcodeRequired, passcode, error, load, start };
}

const FRAME_STYLES =
  "body{font-family:system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;font-size:14px;color:#1f2937;" +
  'margin:0;padding:4px;word-break:break-word;}img{max-width:100%;height:auto;}';

/**
 * The frame's whole document. The body goes through the reader's own sanitising: the frame's
 * sandbox already keeps scripts from running, and remote content stays blocked until the
 * reader asks for it, so opening the link does not tell a tracker that it was read.
 */
export function confidentialFrameDocument(bodyHtml: string, loadImages: boolean): FrameDocument {
  return mailFrameDocument(bodyHtml, loadImages, FRAME_STYLES);
}

/** The expiry in the runtime's locale; text it cannot read as a date shows unchanged. */
export function formatExpiry(value: string): string {
  const date = new Date(value);
  if (!value || Number.isNaN(date.getTime())) return value;
  try {
    return date.toLocaleString();
  } catch {
    return value;
  }
}
