// What a compose window takes from the root and what it sends back to it. The opening values
// are followed while the window is open; sends, saves and discards leave as events.
import type { EmitFn, ShortEmitsToObject } from 'vue';
import type { ComposeContext } from './keeper/kept-types';
import type { ComposeContextUpdate, ComposeDraftEvent, ComposeSendEvent } from './send-seam';
import type { SendCheck } from './send-outcome';

export interface ComposeWindowProps extends Partial<Omit<ComposeContext, 'signatureName' | 'signatureDomain' | 'sendPending' | 'sendStarted' | 'closedWhileSending' | 'ownSend'>> {
  /** What became of a send that got no answer, while that is being found out or left open. */
  sendCheck?: SendCheck | null;
  minimized?: boolean;
  maximized?: boolean;
  rightOffset?: number;
}

/** The props as the window sees them, every default filled in. */
export type ComposeWindowValues = Readonly<Required<ComposeWindowProps>>;

export type ComposeWindowEvents = {
  send: [event: ComposeSendEvent];
  'sent-externally': [];
  /** A scheduled or confidential send of the window's own is on its way (true) or answered (false). */
  'own-send': [running: boolean];
  'context-update': [update: ComposeContextUpdate];
  'save-draft': [draft: ComposeDraftEvent];
  discard: [payload: { draftId?: string }];
  close: [];
  minimize: [];
  restore: [];
  'toggle-maximize': [];
};

export type ComposeWindowEmit = EmitFn<ShortEmitsToObject<ComposeWindowEvents>>;
