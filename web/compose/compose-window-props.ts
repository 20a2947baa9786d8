// What a compose window takes from the root and what it sends back to it. The opening values
// are followed while the window is open; sends, saves and discards leave as events.
import type { EmitFn, ShortEmitsToObject } from 'vue';
import type { ComposeContext } from './keeper/kept-types';
import type { ComposeContextUpdate, ComposeDraftEvent, ComposeSendEvent } from './send-seam';

export interface ComposeWindowProps extends Partial<Omit<ComposeContext, 'signatureName' | 'signatureDomain' | 'sendStarted' | 'closedWhileSending'>> {
  minimized?: boolean;
  maximized?: boolean;
  rightOffset?: number;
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
