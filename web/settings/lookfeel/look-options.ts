// The choices of the look-and-feel section: the record fields it edits and what each control
// offers, with the value shown while the record lacks the field.
import type { DefaultTextStyle, MailboxSettings } from '@/data/mailbox-settings';

export const LOOK_FIELDS = [
  'density',
  'readingPane',
  'conversationView',
  'buttonLabels',
  'starsInUse',
  'imagesMode',
  'swipeLeft',
  'swipeRight',
  'defaultTextStyle',
] as const;

export const DEFAULT_TEXT_STYLE: DefaultTextStyle = { font: 'sans-serif', size: 'normal', color: '#000000' };

/** Shown while the record lacks the field; nothing is written until the user picks. */
export const SHOWN_WHEN_ABSENT = {
  density: 'default',
  readingPane: 'none',
  conversationView: false,
  buttonLabels: 'icons',
  imagesMode: 'ask',
  swipeLeft: 'delete',
  swipeRight: 'unread',
} as const;

/** A fresh copy gets the two structured fields its controls edit in place. */
export function prepareLookCopy(copy: MailboxSettings): void {
  if (copy.defaultTextStyle === undefined || copy.defaultTextStyle === null) copy.defaultTextStyle = { ...DEFAULT_TEXT_STYLE };
  if (copy.starsInUse === undefined || copy.starsInUse === null) copy.starsInUse = ['yellow-star'];
}

export const THEME_CHOICES = [
  { value: 'system', key: 'lookFeel.themeSystem' },
  { value: 'light', key: 'lookFeel.themeLight' },
  { value: 'dark', key: 'lookFeel.themeDark' },
] as const;

export const DENSITY_CHOICES = [
  { value: 'default', key: 'lookFeel.densityDefault' },
  { value: 'comfortable', key: 'lookFeel.densityComfortable' },
  { value: 'compact', key: 'lookFeel.densityCompact' },
] as const;

export const SPLIT_CHOICES = [
  { value: 'none', key: 'lookFeel.splitNone' },
  { value: 'right', key: 'lookFeel.splitRight' },
  { value: 'below', key: 'lookFeel.splitBelow' },
] as const;

export const BUTTON_LABEL_CHOICES = [
  { value: 'icons', key: 'lookFeel.buttonLabelsIconsOnly' },
  { value: 'text', key: 'lookFeel.buttonLabelsIconsWithText' },
] as const;

export const IMAGES_CHOICES = [
  { value: 'always', key: 'lookFeel.remoteImagesAlways' },
  { value: 'ask', key: 'lookFeel.remoteImagesAsk' },
] as const;

export const SWIPE_CHOICES = [
  { value: 'archive', key: 'lookFeel.swipeActionArchive' },
  { value: 'delete', key: 'lookFeel.swipeActionDelete' },
  { value: 'read', key: 'lookFeel.swipeActionMarkAsRead' },
  { value: 'unread', key: 'lookFeel.swipeActionMarkAsUnread' },
  { value: 'snooze', key: 'lookFeel.swipeActionSnooze' },
  { value: 'label', key: 'lookFeel.swipeActionApplyLabel' },
  { value: 'none', key: 'lookFeel.swipeActionNone' },
] as const;

/** Generic families by their name in the user's language; named fonts as they are called everywhere. */
export const FONT_CHOICES: readonly ({ value: string; key: string } | { value: string; fontName: string })[] = [
  { value: 'sans-serif', key: 'lookFeel.fontSansSerif' },
  { value: 'serif', key: 'lookFeel.fontSerif' },
  { value: 'monospace', key: 'lookFeel.fontFixedWidth' },
  { value: 'Georgia', fontName: 'Georgia' },
  { value: 'Arial', fontName: 'Arial' },
];

export const SIZE_CHOICES = [
  { value: 'small', key: 'lookFeel.sizeSmall' },
  { value: 'normal', key: 'lookFeel.sizeNormal' },
  { value: 'large', key: 'lookFeel.sizeLarge' },
  { value: 'huge', key: 'lookFeel.sizeHuge' },
] as const;
