import { t } from '@/i18n';
// Which warning the quota banner shows for a used percentage.
export type QuotaWarningLevel = 'full' | 'critical' | 'warning' | null;

export const QUOTA_WARNING_PERCENT = 80;
export const QUOTA_CRITICAL_PERCENT = 95;
export const QUOTA_FULL_PERCENT = 100;

export function quotaWarningLevel(usedPercent: number): QuotaWarningLevel {
  if (!Number.isFinite(usedPercent)) return null;
  if (usedPercent >= QUOTA_FULL_PERCENT) return 'full';
  if (usedPercent >= QUOTA_CRITICAL_PERCENT) return 'critical';
  if (usedPercent >= QUOTA_WARNING_PERCENT) return 'warning';
  return null;
}

/** The percentage as the banner writes it: at most one decimal, never rounded up to "full". */
function shownPercent(usedPercent: number): string {
  return String(Math.floor(usedPercent * 10) / 10);
}

export function quotaWarningText(usedPercent: number): string {
  const level = quotaWarningLevel(usedPercent);
  if (level === 'full') return t('quota.full');
  if (level) return t('quota.almostFull', { percent: shownPercent(usedPercent) });
  return '';
}
