// What the mail page shows around the list: the title of the bar and where the reading pane sits.
import type { DesktopLayout } from '@/app/layout';
import { i18n, t } from '@/i18n';
import type { CustomFolder } from './folders';

/** A tool's or folder's name from the catalogue; names it does not know show capitalised. */
function catalogueName(namespace: 'tools' | 'folders', slug: string): string {
  const key = `${namespace}.${slug}`;
  return i18n.global.te(key) ? t(key) : slug.charAt(0).toUpperCase() + slug.slice(1);
}

/** A folder's name: a system folder's from the catalogue, the user's own folder as they named it. */
export function folderTitle(slug: string, customFolders: readonly Pick<CustomFolder, 'slug' | 'name'>[]): string {
  const folder = slug || 'inbox';
  if (i18n.global.te(`folders.${folder}`)) return t(`folders.${folder}`);
  return customFolders.find((own) => own.slug === folder)?.name || catalogueName('folders', folder);
}

export function workspaceTitle(tool: string, folder: string, customFolders: readonly Pick<CustomFolder, 'slug' | 'name'>[]): string {
  if (tool) return catalogueName('tools', tool);
  return folderTitle(folder, customFolders);
}

export type ReadingPaneMode = 'none' | 'right' | 'below';

export function readingPaneMode(tool: string, setting: string | undefined, layout: DesktopLayout): ReadingPaneMode {
  if (tool) return 'none';
  if (setting === 'right' || setting === 'below') return setting;
  if (layout === 'classic' || layout === 'native') return 'below';
  if (layout === 'modern') return 'right';
  return 'none';
}
