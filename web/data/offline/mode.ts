// Which messages the device keeps: none, the recent ones, or every one.
import type { OfflineMode, OfflineSettings } from '@/data/mailbox-settings';

export type { OfflineMode };

export function resolveOfflineMode(settings?: Partial<OfflineSettings> | null): OfflineMode {
  if (!settings) return 'recent';
  if (settings.mode) return settings.mode;
  if (typeof settings.enabled === 'boolean') return settings.enabled ? 'recent' : 'online-only';
  return 'recent';
}
