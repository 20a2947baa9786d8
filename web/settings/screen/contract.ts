// What every settings section receives and may raise.
import type { PropType } from 'vue';
import type { MailboxSettings, MailboxSettingsPatch } from '@/data/mailbox-settings';

/** The active account as the mail page sees it; empty texts where it has no value. */
export interface SettingsUser {
  email: string;
  name: string;
  domain: string;
  mailboxId: string;
  domainId: string;
}

export interface SettingsSectionProps {
  mailboxId: string;
  currentUser: SettingsUser;
  /** The store's own record: sections never change it in place. */
  settings: MailboxSettings;
  saving: boolean;
}

/** The props declaration a section component spreads into `defineProps`. */
export const settingsSectionProps = {
  mailboxId: { type: String, default: '' },
  currentUser: {
    type: Object as PropType<SettingsUser>,
    default: (): SettingsUser => ({ email: '', name: '', domain: '', mailboxId: '', domainId: '' }),
  },
  settings: { type: Object as PropType<MailboxSettings>, default: undefined },
  saving: { type: Boolean, default: false },
} as const;

/** The one event: a patch for the screen to store (normally the section's whole edited copy). */
export type SettingsSectionEmits = { save: [patch: MailboxSettingsPatch] };
