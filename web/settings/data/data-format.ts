// Texts and choices of the data section that depend on nothing but their inputs.
import type { MboxImportResult } from '@/api';
import { formatSize, type Translate } from '@/i18n/format';

export type { Translate };

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/** Sizes of a running transfer: one decimal up to megabytes, two for gigabytes. */
export function formatTransferSize(bytes: number | null | undefined, locale: string): string {
  const size = (amount: number, digits: number, unit: string) => formatSize(amount, digits, unit, locale);
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return size(0, 0, 'B');
  if (bytes < KIB) return size(bytes, 0, 'B');
  if (bytes < MIB) return size(bytes / KIB, 1, 'KB');
  if (bytes < GIB) return size(bytes / MIB, 1, 'MB');
  return size(bytes / GIB, 2, 'GB');
}

export function progressPercent(fraction: number): number {
  return Number.isFinite(fraction) ? Math.round(fraction * 100) : 0;
}

/** "1.5 MB of 3.0 MB" while the size is known, else "1.5 MB downloaded". */
export function exportProgressText(received: number, total: number, t: Translate, locale: string): string {
  const done = formatTransferSize(received, locale);
  return total > 0
    ? t('dataView.transferProgress', { done, total: formatTransferSize(total, locale) })
    : t('dataView.transferDownloaded', { done });
}

export function uploadProgressText(sent: number, total: number, t: Translate, locale: string): string {
  return t('dataView.transferProgress', { done: formatTransferSize(sent, locale), total: formatTransferSize(total, locale) });
}

export interface FolderChoice {
  value: string;
  labelKey: string;
}

/** The folder values go to the service unchanged. */
export const EXPORT_FOLDERS: readonly FolderChoice[] = [
  { value: 'all', labelKey: 'folders.all' },
  { value: 'inbox', labelKey: 'folders.inbox' },
  { value: 'sent', labelKey: 'folders.sent' },
  { value: 'drafts', labelKey: 'folders.drafts' },
  { value: 'archive', labelKey: 'folders.archive' },
  { value: 'trash', labelKey: 'folders.trash' },
  { value: 'junk', labelKey: 'folders.spam' },
];

export const IMPORT_FOLDERS: readonly FolderChoice[] = [
  { value: 'auto', labelKey: 'dataView.importFolderAuto' },
  { value: 'inbox', labelKey: 'folders.inbox' },
  { value: 'archive', labelKey: 'folders.archive' },
  { value: 'sent', labelKey: 'folders.sent' },
  { value: 'drafts', labelKey: 'folders.drafts' },
];

/** How many of an import's failures are listed under its result. */
export const LISTED_IMPORT_ERRORS = 5;

export interface ImportOutcome {
  text: string;
  isError: boolean;
  /** "#3: Not a message" for each listed failure, its position counted from 1. */
  errorLines: string[];
}

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function importOutcome(result: MboxImportResult, t: Translate): ImportOutcome {
  const params = {
    imported: count(result.imported),
    total: count(result.total),
    failed: count(result.failed),
    skipped: count(result.skipped),
  };
  const text = params.skipped > 0 ? t('dataView.importResultWithSkipped', params) : t('dataView.importResult', params);
  const errors = Array.isArray(result.errors) ? result.errors : [];
  return {
    text,
    isError: params.failed > 0,
    errorLines: errors.slice(0, LISTED_IMPORT_ERRORS).map((entry) => `#${count(entry?.index) + 1}: ${String(entry?.error ?? '')}`),
  };
}

export interface DelegatePermissions {
  read: boolean;
  send: boolean;
  delete: boolean;
  manageLabels: boolean;
}

/** An entry of the mailbox's delegate list, as the service sends it. */
export interface MailDelegate {
  _id: string;
  delegateEmail: string;
  status: string;
  permissions: DelegatePermissions;
}

export const NEW_DELEGATE_PERMISSIONS: Readonly<DelegatePermissions> = { read: true, send: true, delete: true, manageLabels: false };

const SUMMARY_WORDS: [keyof DelegatePermissions, string][] = [
  ['read', 'dataView.summaryRead'],
  ['send', 'dataView.summarySend'],
  ['delete', 'dataView.summaryDelete'],
  ['manageLabels', 'dataView.summaryLabels'],
];

export function permissionSummary(permissions: Partial<DelegatePermissions> | null | undefined, t: Translate): string {
  const words = SUMMARY_WORDS.filter(([name]) => Boolean(permissions?.[name])).map(([, key]) => t(key));
  return words.length ? words.join(', ') : t('dataView.summaryNone');
}

export function normalizeDelegateAddress(typed: string): string {
  return typed.trim().toLowerCase();
}

export const isRevoked = (delegate: MailDelegate): boolean => delegate.status === 'revoked';

