// What the mail page shows around the list: the title of the bar and where the reading pane sits.
import type { DesktopLayout } from '@/app/layout';
import { i18n, t } from '@/i18n';

/** A tool's or folder's name from the catalogue; names it does not know show capitalised. */
function catalogueName(namespace: 'tools' | 'folders', slug: string): string {
  const key = `${namespace}.${slug}`;
  return i18n.global.te(key) ? t(key) : slug.charAt(0).toUpperCase() + slug.slice(1);
}

export function workspaceTitle(tool: string, folder: string): string {
  if (tool) return catalogueName('tools', tool);
  return catalogueName('folders', folder || 'inbox');
}

export type ReadingPaneMode = 'none' | 'right' | 'below';

export function readingPaneMode(tool: string, setting: string | undefined, layout: DesktopLayout): ReadingPaneMode {
  if (tool) return 'none';
  if (setting === 'right' || setting === 'below') return setting;
  if (layout === 'classic' || layout === 'native') return 'below';
  if (layout === 'modern') return 'right';
  return 'none';
}
