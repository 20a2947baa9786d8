export { starVariants, starCycle, nextStarValue, findStarVariant, type StarVariant, type StarGlyph } from './star-variants';
export { snoozePresets, formatSnoozeHint, laterToday, readLocalDateTime, type SnoozePreset } from './snooze-presets';
export {
  mailLabelsKey,
  slugifyLabel,
  labelSelectionChanges,
  type PickerLabel,
  type PickerLabelStore,
  type MailLabelsLookup,
} from './label-source';
export { isTouchDevice } from './touch-device';
export { hapticTick } from './haptics';
export type { SwipeAction } from './swipe-action';
export { default as StarGlyphIcon } from './StarGlyphIcon.vue';
export { default as ImportanceMarker } from './ImportanceMarker.vue';
export { default as MultiStarButton } from './MultiStarButton.vue';
export { default as SnoozePicker } from './SnoozePicker.vue';
export { default as LabelPicker } from './LabelPicker.vue';
export { default as PullToRefresh } from './PullToRefresh.vue';
export { default as SwipeRow } from './SwipeRow.vue';
