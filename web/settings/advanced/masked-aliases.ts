// Masked aliases: throw-away addresses of the mailbox that route their mail to a label or a
// folder and can be switched off when spam arrives through them.
import { createUnconfirmed, dismissUnconfirmedCreate, reportUnconfirmedCreate, useCreateKey } from '@/app/create-attempt';
import { reactive } from 'vue';
import { mailApi } from '@/api';
import { failureText } from '@/ui/toast/failure-text';
import { reportFailure, type FailureToasts } from '@/ui/toast/no-answer';
import { isPending, recordKey, whilePending } from '@/mail/pending';
import { t } from '@/i18n';

export interface MaskedAlias {
  _id: string;
  localPart: string;
  domainPart: string;
  label: string;
  active: boolean;
  receivedCount: number;
  applyLabelSlug: string;
  moveToFolder: string;
}

export interface AliasEditForm {
  label: string;
  applyLabelSlug: string;
  moveToFolder: string;
  active: boolean;
}

/** The folders an alias can send its mail to; the empty value is the inbox by default. */
export const ALIAS_FOLDER_CHOICES: readonly { value: string; labelKey: string }[] = [
  { value: '', labelKey: 'aliases.folderDefault' },
  { value: 'INBOX', labelKey: 'folders.inbox' },
  { value: 'Archive', labelKey: 'folders.archive' },
  { value: 'Promotions', labelKey: 'aliases.folderPromotions' },
  { value: 'Updates', labelKey: 'aliases.folderUpdates' },
  { value: 'Spam', labelKey: 'folders.spam' },
  { value: 'Trash', labelKey: 'folders.trash' },
];

export function aliasAddress(alias: Pick<MaskedAlias, 'localPart' | 'domainPart'>): string {
  return `${alias.localPart}@${alias.domainPart}`;
}

/** " Received 12 times  · Label: shop · Folder: Archive" as the card shows it. */
export function aliasUsageLine(alias: MaskedAlias): string {
  let line = ` Received ${alias.receivedCount ?? 0} times `;
  if (alias.applyLabelSlug) line += ` · Label: ${alias.applyLabelSlug}`;
  if (alias.moveToFolder) line += ` · Folder: ${alias.moveToFolder}`;
  return line;
}

export function editFormOf(alias: MaskedAlias): AliasEditForm {
  return { label: alias.label ?? '', applyLabelSlug: alias.applyLabelSlug ?? '', moveToFolder: alias.moveToFolder ?? '', active: Boolean(alias.active) };
}

export interface AliasServices extends FailureToasts {
  toastSuccess(title: string, message?: string): void;
  confirm(message: string): Promise<boolean>;
  writeClipboard(text: string): Promise<void>;
}

/** An alias with a change on its way takes no second one until the service answers. */
export const aliasKey = (alias: MaskedAlias) => recordKey('alias', alias._id);

export function useMaskedAliases(mailboxId: () => string, services: AliasServices) {
  const state = reactive({
    aliases: [] as MaskedAlias[],
    loading: false,
    /** Why the list could not be read: "no aliases yet" is said only when the service said so. */
    loadError: '',
    creating: false,
    editing: null as MaskedAlias | null,
    form: { label: '', applyLabelSlug: '', moveToFolder: '', active: true } as AliasEditForm,
    saving: false,
  });

  async function load(): Promise<void> {
    state.loading = true;
    try {
      const reply = await mailApi.listMaskedAliases<MaskedAlias>(mailboxId());
      state.aliases = Array.isArray(reply.aliases) ? reply.aliases : [];
      state.loadError = '';
    } catch (error) {
      state.loadError = failureText(error, t('aliases.loadFailed'));
    } finally {
      state.loading = false;
    }
  }

  // Kept while a new alias's outcome is unknown: the next press gets that alias instead of another.
  const createKey = useCreateKey();

  async function create(): Promise<void> {
    state.creating = true;
    try {
      const reply = await mailApi.createMaskedAlias<MaskedAlias>(mailboxId(), { label: '' }, createKey);
      dismissUnconfirmedCreate('maskedAlias');
      const made = reply.alias;
      if (made) state.aliases = [made, ...state.aliases.filter((alias) => !alias._id || alias._id !== made._id)];
      services.toastSuccess(t('aliases.created'), reply.address);
    } catch (error) {
      if (createUnconfirmed(error)) reportUnconfirmedCreate('maskedAlias', create);
      else reportFailure(services, t('aliases.createFailed'), error, '');
    } finally {
      state.creating = false;
    }
  }

  async function copy(alias: MaskedAlias): Promise<void> {
    const address = aliasAddress(alias);
    try {
      await services.writeClipboard(address);
      services.toastSuccess(t('aliases.copied'), address);
    } catch {
      services.toastError(t('aliases.copyFailed'), t('aliases.clipboardUnavailable'));
    }
  }

  /** Flips at once and flips back when the service refuses. */
  async function toggleActive(alias: MaskedAlias): Promise<void> {
    if (isPending(aliasKey(alias))) return;
    const next = !alias.active;
    alias.active = next;
    try {
      await whilePending([aliasKey(alias)], () => mailApi.updateMaskedAlias(mailboxId(), alias._id, { active: next }));
    } catch (error) {
      alias.active = !next;
      reportFailure(services, t('aliases.updateFailed'), error, '');
    }
  }

  function startEdit(alias: MaskedAlias): void {
    state.editing = alias;
    state.form = editFormOf(alias);
  }

  function closeEdit(): void {
    state.editing = null;
  }

  async function saveEdit(): Promise<void> {
    const alias = state.editing;
    // A save on its way is not sent again.
    if (!alias || state.saving) return;
    state.saving = true;
    try {
      const reply = await mailApi.updateMaskedAlias<MaskedAlias>(mailboxId(), alias._id, { ...state.form });
      const updated = reply.alias ?? { ...alias, ...state.form };
      const index = state.aliases.findIndex((entry) => entry._id === updated._id);
      if (index !== -1) state.aliases.splice(index, 1, updated);
      services.toastSuccess(t('aliases.updated'), aliasAddress(updated));
      state.editing = null;
    } catch (error) {
      reportFailure(services, t('aliases.updateFailed'), error, '');
    } finally {
      state.saving = false;
    }
  }

  async function remove(alias: MaskedAlias): Promise<void> {
    const address = aliasAddress(alias);
    if (isPending(aliasKey(alias)) || !(await services.confirm(`Delete masked alias ${address}?`))) return;
    try {
      await whilePending([aliasKey(alias)], () => mailApi.deleteMaskedAlias(mailboxId(), alias._id));
      state.aliases = state.aliases.filter((entry) => entry._id !== alias._id);
      services.toastSuccess(t('aliases.deleted'), address);
    } catch (error) {
      reportFailure(services, t('aliases.deleteFailed'), error, '');
    }
  }

  return { state, load, create, copy, toggleActive, startEdit, closeEdit, saveEdit, remove };
}
