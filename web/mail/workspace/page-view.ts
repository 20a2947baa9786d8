// What the mail page shows around the list: the title of the bar and where the reading pane sits.
import type { DesktopLayout } from '@/app/layout';

const TOOL_TITLES: Record<string, string> = {
  calendar: 'Calendar',
  contacts: 'Contacts',
  filters: 'Filters',
  blocklist: 'Block list',
  settings: 'Settings',
};

const FOLDER_TITLES: Record<string, string> = {
  inbox: 'Inbox',
  sent: 'Sent',
  drafts: 'Drafts',
  trash: 'Trash',
  spam: 'Spam',
  archive: 'Archive',
  starred: 'Starred',
  snoozed: 'Snoozed',
  scheduled: 'Scheduled',
  outbox: 'Outbox',
};

export function workspaceTitle(tool: string, folder: string): string {
  if (tool) return TOOL_TITLES[tool] ?? tool.charAt(0).toUpperCase() + tool.slice(1);
  if (!folder) return 'Inbox';
  return FOLDER_TITLES[folder] ?? folder.charAt(0).toUpperCase() + folder.slice(1);
}

export type ReadingPaneMode = 'none' | 'right' | 'below';

export function readingPaneMode(tool: string, setting: string | undefined, layout: DesktopLayout): ReadingPaneMode {
  if (tool) return 'none';
  if (setting === 'right' || setting === 'below') return setting;
  if (layout === 'classic' || layout === 'native') return 'below';
  if (layout === 'modern') return 'right';
  return 'none';
}
