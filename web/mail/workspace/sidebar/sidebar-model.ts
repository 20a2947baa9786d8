// The sidebars' rules that do not depend on the screen: sizes, bars, ordering, which rows take
// a drop and what a drop carries, and the device preferences they keep.

import { formatCount, formatSize, type Translate } from '@/i18n/format';
import { folderDisplayName } from '../folder-display-name';

export { THREADS_TRANSFER_TYPE } from '@/mail/list/message-list/row-drag';

export const sidebarPreviewLimit = 7;
export const FOLDERS_COLLAPSED_KEY = 'webmail:sidebar:foldersCollapsed';
export const LABELS_COLLAPSED_KEY = 'webmail:sidebar:labelsCollapsed';
export const TREE_EXPANDED_KEY = 'velmora.nativeTree.expanded';
export const MAX_ACCOUNTS = 20;

const KB = 1024;
const MB = KB ** 2;
const GB = KB ** 3;
const TB = KB ** 4;

/** Sizes in the folder sidebar and the rail's card. */
export function formatStorageSize(bytes: number | null | undefined, locale: string): string {
  const value = Number(bytes);
  const size = (amount: number, digits: number, unit: string) => formatSize(amount, digits, unit, locale);
  if (!Number.isFinite(value) || value <= 0) return size(0, 0, 'MB');
  if (value >= TB) return size(value / TB, 1, 'TB');
  if (value >= GB) return size(value / GB, 1, 'GB');
  if (value >= MB) return size(value / MB, 0, 'MB');
  if (value >= KB) return size(value / KB, 0, 'KB');
  return size(value, 0, 'B');
}

/** Sizes in the account tree: nothing smaller than 1 KB. */
export function formatTreeSize(bytes: number | null | undefined, locale: string): string {
  const value = Number(bytes);
  const size = (amount: number, digits: number, unit: string) => formatSize(amount, digits, unit, locale);
  if (!Number.isFinite(value) || value <= 0) return size(0, 0, 'MB');
  if (value >= GB) return size(value / GB, 1, 'GB');
  if (value >= MB) return size(value / MB, 0, 'MB');
  return size(Math.max(1, value / KB), 0, 'KB');
}

export function storageBarWidth(percent: number | null | undefined): number {
  const value = Number(percent);
  return Number.isFinite(value) ? Math.max(0, Math.min(value, 100)) : 0;
}

/** What the sidebar shows of the archive backfill: nothing before it has run. */
export interface BackfillLine {
  running: boolean;
  text: string;
  /** The bar's width in percent while running. */
  percent: number;
}

export function backfillLine(
  state: { running: boolean; done: number; total: number; folder: string; completedOnce: boolean } | null | undefined,
  t: Translate,
  locale: string,
): BackfillLine | null {
  if (!state || (!state.running && !state.completedOnce)) return null;
  const done = formatCount(state.done, locale);
  if (!state.running) return { running: false, text: t('sidebar.backfillDone', { done }), percent: 100 };
  const folder = state.folder ? folderDisplayName(state.folder, state.folder, t) : '';
  const percent = state.total > 0 ? Math.min(100, Math.round((state.done / state.total) * 100)) : 0;
  const progress = { done, total: formatCount(state.total, locale), folder };
  return { running: true, text: t(folder ? 'sidebar.backfillSavingIn' : 'sidebar.backfillSaving', progress), percent };
}

export function storageBarColor(percent: number | null | undefined): string {
  const value = Number(percent) || 0;
  if (value > 90) return 'bg-red-500';
  if (value > 70) return 'bg-orange-500';
  return 'bg-blue-500';
}

/** Unread badges of the rail: "99+" above 99. */
export function badgeText(count: number | null | undefined): string {
  const value = Number(count) || 0;
  return value > 99 ? '99+' : String(value);
}

/** The rail's initial: the name's, else the address's, else "?". */
export function accountInitial(name: string | null | undefined, email: string | null | undefined): string {
  const source = (name ?? '').trim() || (email ?? '').trim();
  return (source.charAt(0) || '?').toUpperCase();
}

export function sortByName<T extends { name: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => a.name.localeCompare(b.name));
}

/** The first seven until the section is expanded. */
export function previewOf<T>(list: readonly T[], expanded: boolean): T[] {
  return expanded ? [...list] : list.slice(0, sidebarPreviewLimit);
}

const SYSTEM_SLUGS = new Set(['inbox', 'sent', 'drafts', 'trash', 'spam', 'archive', 'junk', 'scheduled', 'starred', 'snoozed', 'important']);
const SIDEBAR_DROP_SLUGS = new Set(['inbox', 'sent', 'archive', 'trash', 'spam', 'junk']);

/** Folder sidebar: system folders that hold mail, and every custom folder; never the open one. */
export function sidebarAcceptsDrop(slug: string, activeFolder: string): boolean {
  if (slug === activeFolder) return false;
  return SIDEBAR_DROP_SLUGS.has(slug) || !SYSTEM_SLUGS.has(slug);
}

/** Account tree: every folder of the active account but the open one. */
export function treeAcceptsDrop(slug: string, activeFolder: string, ofActiveAccount: boolean): boolean {
  return ofActiveAccount && slug !== activeFolder;
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string' && entry !== '') : [];
}

/** The folder sidebar reads only a JSON list of ids. */
export function parseDropIds(payload: string | null | undefined): string[] {
  if (!payload) return [];
  try {
    return textList(JSON.parse(payload));
  } catch {
    return [];
  }
}

/** The tree also takes a comma-separated list. */
export function parseTreeDropIds(payload: string | null | undefined): string[] {
  if (!payload) return [];
  try {
    return textList(JSON.parse(payload));
  } catch {
    return payload
      .split(',')
      .map((part) => part.trim())
      .filter(Boolean);
  }
}

export interface PreferenceStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readCollapsed(storage: PreferenceStorage | undefined, key: string): boolean {
  try {
    return storage?.getItem(key) === '1';
  } catch {
    return false;
  }
}

export function writeCollapsed(storage: PreferenceStorage | undefined, key: string, collapsed: boolean): void {
  try {
    storage?.setItem(key, collapsed ? '1' : '0');
  } catch {
    // Only this page keeps the choice then.
  }
}

export type ExpandedMap = Record<string, boolean>;

export function readExpandedMap(storage: PreferenceStorage | undefined): ExpandedMap {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(TREE_EXPANDED_KEY) ?? '{}');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const map: ExpandedMap = {};
    for (const [address, value] of Object.entries(parsed)) if (typeof value === 'boolean') map[address] = value;
    return map;
  } catch {
    return {};
  }
}

export function writeExpandedMap(storage: PreferenceStorage | undefined, map: ExpandedMap): void {
  try {
    storage?.setItem(TREE_EXPANDED_KEY, JSON.stringify(map));
  } catch {
    // Only this page keeps the choice then.
  }
}

/** A node is open when the map says so; an account missing from it only when active. */
export function isNodeExpanded(map: ExpandedMap, email: string, active: boolean): boolean {
  return email in map ? map[email] : active;
}

/** Where a rail drop moves the dragged account; null for no move. */
export function reorderTarget(emails: readonly string[], dragged: string, over: string | 'end'): [number, number] | null {
  const from = emails.indexOf(dragged);
  const to = over === 'end' ? emails.length - 1 : emails.indexOf(over);
  if (from === -1 || to === -1 || from === to) return null;
  return [from, to];
}
