export { default as MailEmailView } from './MailEmailView.vue';
export { default as ReadingPane } from './ReadingPane.vue';
export { mailLabelActionsKey, type MailLabelActions } from './label-actions';
export { READING_PANE_RATIO_KEY, readRatio, type ReadingPaneMode } from './reading-pane-ratio';
export { substituteCidImages, listedAttachments, formatSize } from './attachment-model';
export { visibleThreadItems, recipientSummary, type ViewMessage } from './thread-model';
export { saveBlob } from './save-blob';
