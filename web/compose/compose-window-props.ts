// What a compose window takes from the root and what it sends back to it. The opening values
// are followed while the window is open; sends, saves and discards leave as events.
import type { EmitFn, ShortEmitsToObject } from 'vue';
import type { ComposeRecipient } from './compose-windows';
import type { ComposeAttachmentRef, ComposeContextUpdate, ComposeDraftEvent, ComposeSendEvent } from './send-seam';

export interface ComposeWindowProps {
  from?: string;
  signature?: string;
  signatureMode?: string;
  initialTo?: ComposeRecipient[];
  initialCc?: ComposeRecipient[];
  initialBcc?: ComposeRecipient[];
  initialSubject?: string;
  initialBody?: string;
  minimized?: boolean;
  maximized?: boolean;
  rightOffset?: number;
  mailboxId?: string;
  identityId?: string;
  initialDraftId?: string;
  /** Raised by the root after a failed send: Send works again. */
  sendResetNonce?: number;
  initialAttachments?: ComposeAttachmentRef[];
  requestReadReceipt?: boolean;
  plainText?: boolean;
  /** The content is stored nowhere yet (a send taken back). */
  unsaved?: boolean;
  /** The revision of the last save the service stored. */
  savedRevision?: number;
}

/** The props as the window sees them, every default filled in. */
export type ComposeWindowValues = Readonly<Required<ComposeWindowProps>>;

export type ComposeWindowEvents = {
  send: [event: ComposeSendEvent];
  'sent-externally': [];
  'context-update': [update: ComposeContextUpdate];
  'save-draft': [draft: ComposeDraftEvent];
  discard: [payload: { draftId?: string }];
  close: [];
  minimize: [];
  restore: [];
  'toggle-maximize': [];
};

export type ComposeWindowEmit = EmitFn<ShortEmitsToObject<ComposeWindowEvents>>;
