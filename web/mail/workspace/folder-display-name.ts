// How a folder is called on screen: system folders in the user's language, the user's own
// folders as they named them.
import type { Translate } from '@/i18n/format';

export function folderDisplayName(slug: string, ownName: string, t: Translate): string {
  const key = `folders.${slug}`;
  const text = t(key);
  return text === key ? ownName : text;
}
