import type { AppIconName } from '@/ui/icons';

/** What a row swipe towards one side does, as the row shows it. */
export interface SwipeAction {
  icon: AppIconName;
  label: string;
  /** A background utility class, e.g. "bg-green-500". */
  color?: string;
}
