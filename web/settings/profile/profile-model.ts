// What the profile section shows of the account and its quota.
import { getApiOrigin, type MailboxQuota } from '@/api';
import { formatSize } from '@/i18n/format';

/** Up to two upper-case letters: the first of each word of the name, else of the address. */
export function initialsOf(name: string | undefined, email: string | undefined): string {
  const source = (name || email || '?').trim() || '?';
  return source
    .split(/\s+/)
    .map((part) => part.charAt(0))
    .join('')
    .slice(0, 2)
    .toUpperCase();
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

/** 1 KB = 1024 bytes; megabytes and smaller units without decimals; the locale's decimal mark. */
export function formatBytes(bytes: number | null | undefined, locale: string): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes <= 0) return '0 B';
  if (bytes >= TB) return formatSize(bytes / TB, 1, 'TB', locale);
  if (bytes >= GB) return formatSize(bytes / GB, 1, 'GB', locale);
  if (bytes >= MB) return formatSize(bytes / MB, 0, 'MB', locale);
  if (bytes >= KB) return formatSize(bytes / KB, 0, 'KB', locale);
  return formatSize(bytes, 0, 'B', locale);
}

export interface QuotaView {
  usedPercent: number;
  usedText: string;
  totalText: string;
  planName: string;
}

export const EMPTY_QUOTA: QuotaView = { usedPercent: 0, usedText: '—', totalText: '—', planName: '' };

export function quotaView(quota: Partial<MailboxQuota> | null | undefined, locale: string): QuotaView {
  const percent = Number(quota?.usedPercent);
  return {
    usedPercent: Number.isFinite(percent) ? Math.min(100, Math.max(0, Math.round(percent))) : 0,
    usedText: formatBytes(quota?.usedBytes, locale),
    totalText: formatBytes(quota?.limitBytes, locale),
    planName: typeof quota?.planName === 'string' ? quota.planName : '',
  };
}

/** Red above 90 %, amber above 75 %, else blue. */
export function quotaBarClass(percent: number): string {
  if (percent > 90) return 'bg-red-500';
  if (percent > 75) return 'bg-amber-500';
  return 'bg-blue-500';
}

/** The service's own mail domain, for accounts that carry none. */
export function serviceMailDomain(): string {
  try {
    return new URL(getApiOrigin()).hostname;
  } catch {
    return '';
  }
}
