// Which empty state the list shows, by query and folder.
import type { AppIconName } from '@/ui/icons';

export interface EmptyState {
  kind: 'label' | 'search' | 'folder';
  title: string;
  hint: string;
  icon: AppIconName;
  buttonKey?: string;
  button?: 'compose' | 'clear';
}

const FOLDERS: Record<string, Omit<EmptyState, 'kind'>> = {
  inbox: { title: 'empty.inbox', hint: 'empty.inboxHint', icon: 'inbox', buttonKey: 'empty.ctaCompose', button: 'compose' },
  drafts: { title: 'empty.drafts', hint: 'empty.draftsHint', icon: 'plus', buttonKey: 'empty.ctaStartWriting', button: 'compose' },
  sent: { title: 'empty.sent', hint: 'empty.sentHint', icon: 'chevron-right', buttonKey: 'empty.ctaCompose', button: 'compose' },
  trash: { title: 'empty.trash', hint: 'empty.trashHint', icon: 'trash' },
  spam: { title: 'empty.spam', hint: 'empty.spamHint', icon: 'spam' },
  junk: { title: 'empty.spam', hint: 'empty.spamHint', icon: 'spam' },
  archive: { title: 'empty.archive', hint: 'empty.archiveHint', icon: 'archive' },
  starred: { title: 'empty.starred', hint: 'empty.starredHint', icon: 'star' },
  snoozed: { title: 'empty.snoozed', hint: 'empty.snoozedHint', icon: 'snooze' },
  scheduled: { title: 'empty.scheduled', hint: 'empty.scheduledHint', icon: 'calendar' },
};

export function emptyStateFor(activeFolder: string, searchQuery: string): EmptyState {
  const query = searchQuery.trim();
  if (query) {
    if (query.toLowerCase().startsWith('label:')) {
      return { kind: 'label', title: 'empty.label', hint: 'empty.labelHint', icon: 'label', buttonKey: 'empty.ctaClearFilter', button: 'clear' };
    }
    return { kind: 'search', title: 'search.noResults', hint: 'search.noResultsHint', icon: 'search', buttonKey: 'empty.ctaClearSearch', button: 'clear' };
  }
  const folder = FOLDERS[activeFolder] ?? { title: 'empty.folder', hint: 'empty.folderHint', icon: 'folder' };
  return { kind: 'folder', ...folder };
}
