export { default as ComposeWindows } from './ComposeWindows.vue';
export { default as UndoSendToast } from './UndoSendToast.vue';
export { useComposeWindows, type ComposeContext, type ComposeWindow, type ComposeRecipient } from './compose-windows';
export { useUndoSend, type UndoSendEntry } from './undo-send';
export type { OutgoingMessage, ComposeSendEvent } from './send-seam';
export type { ConfidentialOptions } from './confidential';
export { draftComposeContext, findDraftWindow } from './draft-context';
export { useComposeOpening, type ComposeOpeningServices } from './compose-opening';
