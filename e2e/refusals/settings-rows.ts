// Changes made from the settings screens: the settings record, the mailbox, rules and filters,
// blocked senders, forwarding, the away reply, remote accounts, aliases and delegates.
import { expect } from 'vitest';
import { mailboxApi } from '../harness/mail-page';
import { openSection } from '../settings/settings-page';
import { refuse, type ChangeSweepArea } from './change-row';

export const SETTINGS_CHANGES: ChangeSweepArea = {
  rows: {
    updateUserSettings: {
      trigger: async (page, origin) => {
        await openSection(page, origin, 'lookfeel');
        const before = (await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density;
        const choice = before === 'compact' ? 'look-density-comfortable' : 'look-density-compact';
        await page.click(`label[for="${choice}"]`);
        await page.click('[data-testid="settings-save"]');
        return { before, choice: `#${choice}` };
      },
      fault: refuse('PUT', '/settings'),
      success: ['Settings saved'],
      unchanged: async (page, origin, state) => {
        const { before, choice } = state as { before?: string; choice: string };
        // The refused choice is taken back at once, not shown as saved.
        expect(await page.isChecked(choice)).toBe(false);
        expect((await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density).toBe(before);
        await openSection(page, origin, 'lookfeel');
        expect(await page.isChecked(choice)).toBe(false);
      },
    },
  },
  notYetSwept: [
    'updateMailbox', 'createFilter', 'deleteFilter', 'importFilters', 'createBlock', 'deleteBlock', 'requestForwardingVerification',
    'verifyForwardingCode', 'disableForwarding', 'updateVacation', 'createRemoteAccount', 'updateRemoteAccount', 'deleteRemoteAccount',
    'pollRemoteAccountNow', 'updateSieveScript', 'createMaskedAlias', 'updateMaskedAlias', 'deleteMaskedAlias', 'addDelegate', 'revokeDelegate',
  ],
};
