// How the mail screens open compose windows: a new message for the active mailbox, or a stored
// draft reopened from the Drafts folder (once: a second open brings its window back).
import { useComposeWindows, type ComposeContext, type ComposeWindowsStore } from './compose-windows';
import { draftComposeContext, findDraftWindow } from './draft-context';
import { failureText } from '@/ui/toast/failure-text';
import { composeText } from './texts';

export interface ComposeAccount {
  email: string;
  name: string;
  domain: string;
  mailboxId: string;
}

export interface ComposeOpeningServices {
  account(): ComposeAccount;
  /** The mailbox's own signature and whether new messages get it on their own. */
  profile(): { signature: string; signatureMode: string };
  getMessage(mailboxId: string, id: string, folder: string): Promise<{ message: Record<string, unknown> }>;
  toastError(title: string, message?: string): void;
}

const DRAFTS_FOLDER = 'Drafts';

export function useComposeOpening(services: ComposeOpeningServices, windows: ComposeWindowsStore = useComposeWindows()) {
  /** A new message; the window's id, or null without a mailbox. */
  function openNew(): number | null {
    const account = services.account();
    if (!account.mailboxId) return null;
    const profile = services.profile();
    const context: ComposeContext = {
      mailboxId: account.mailboxId,
      from: account.email,
      signatureName: account.name || account.email,
      signatureDomain: account.domain,
      signatureMode: profile.signatureMode === 'auto' ? 'auto' : 'manual',
    };
    if (profile.signature) context.signature = profile.signature;
    return windows.open(context);
  }

  async function openDraft(id: string): Promise<void> {
    const account = services.account();
    if (!account.mailboxId) return;
    const existing = findDraftWindow(windows.windows, id);
    if (existing) {
      if (existing.minimized) windows.restore(existing.id);
      return;
    }
    try {
      const { message } = await services.getMessage(account.mailboxId, id, DRAFTS_FOLDER);
      // Opened meanwhile by a second click.
      if (findDraftWindow(windows.windows, id)) return;
      windows.open(
        draftComposeContext(message, id, {
          mailboxId: account.mailboxId,
          accountEmail: account.email,
          accountName: account.name,
          accountDomain: account.domain,
          signature: services.profile().signature,
        }),
      );
    } catch (failure) {
      console.error('Failed to open draft in compose:', failure);
      services.toastError(composeText('compose.openDraftFailed'), failureText(failure, composeText('compose.seam.tryAgain')));
    }
  }

  return { openNew, openDraft };
}
