// The contacts tool's state and its calls to the mail service: load, save and delete, each
// save and delete followed by a fresh load of the whole list.
import { computed, reactive, ref } from 'vue';
import type { ConfirmationOptions } from '@/ui/confirmation';
import { t } from '@/i18n';
import {
  contactRecord, contactShownName, emptyContactForm, filterContacts, formFromContact, isContactFormValid,
  type ContactForm, type MailContact,
} from './contacts';
import { failureText } from '@/ui/toast/failure-text';
import { reportFailure, type FailureToasts } from '@/ui/toast/no-answer';
import { isPending, recordKey, whilePending } from '@/mail/pending';
import type { CreateKey } from '@/api';
import { createUnconfirmed, dismissUnconfirmedCreate, reportUnconfirmedCreate, useCreateKey } from '@/app/create-attempt';

export interface ContactServices extends FailureToasts {
  mailboxId(): string;
  getContacts(mailboxId: string): Promise<{ contacts?: MailContact[] }>;
  createContact(mailboxId: string, record: ContactForm, key: CreateKey): Promise<unknown>;
  updateContact(contactId: string, record: ContactForm): Promise<unknown>;
  deleteContact(contactId: string): Promise<unknown>;
  confirm(options: ConfirmationOptions): Promise<boolean>;
  toastSuccess(title: string, message?: string): void;
  t(key: string, params?: Record<string, unknown>): string;
}


/** A contact with its delete on the way takes no second one until the service answers. */
export const contactKey = (contact: MailContact) => recordKey('contact', contact._id ?? '');

export function useContactsState(services: ContactServices) {
  const contacts = ref<MailContact[]>([]);
  /** The service's reason when the last load failed (empty when it gave none); null once loaded. */
  const loadError = ref<string | null>(null);
  /** A load of the list is on its way; the tool loads it as it opens, so it starts out so. */
  const loading = ref(true);
  const filterText = ref('');
  const editingId = ref<string | null>(null);
  const form = reactive<ContactForm>(emptyContactForm());
  // One save at a time: a second press while the first is on its way would add the contact twice.
  const saving = ref(false);
  // The new contact's key: a retry after a lost answer gets the contact that was made.
  const createKey = useCreateKey();

  const filtered = computed(() => filterContacts(contacts.value, filterText.value));
  const formValid = computed(() => isContactFormValid(form));

  async function load(): Promise<void> {
    loading.value = true;
    try {
      const reply = await services.getContacts(services.mailboxId());
      contacts.value = reply.contacts ?? [];
      loadError.value = null;
    } catch (failure) {
      console.error('Failed to load contacts:', failure);
      loadError.value = failureText(failure, '');
    } finally {
      loading.value = false;
    }
  }

  function startEdit(contact: MailContact): void {
    createKey.forget();
    editingId.value = contact._id;
    Object.assign(form, formFromContact(contact));
  }

  function cancelEdit(): void {
    createKey.forget();
    editingId.value = null;
    Object.assign(form, emptyContactForm());
  }

  async function save(): Promise<void> {
    if (!formValid.value || saving.value) return;
    const record = contactRecord(form);
    const id = editingId.value;
    saving.value = true;
    try {
      if (id) await services.updateContact(id, record);
      else await services.createContact(services.mailboxId(), record, createKey);
      if (!id) dismissUnconfirmedCreate('contact');
      services.toastSuccess(t(id ? 'contacts.contactUpdated' : 'contacts.contactAdded'), `${record.firstName} ${record.lastName}`.trim() || record.email);
      cancelEdit();
      await load();
    } catch (failure) {
      console.error('Contact save failed:', failure);
      // No answer: the contact may be there. The form keeps what was typed for the retry.
      if (!id && createUnconfirmed(failure)) reportUnconfirmedCreate('contact', save);
      else reportFailure(services, t('contacts.saveFailed'), failure, '');
    } finally {
      saving.value = false;
    }
  }

  async function remove(contact: MailContact): Promise<void> {
    if (!contact._id || isPending(contactKey(contact))) return;
    const name = contactShownName(contact);
    const confirmed = await services.confirm({
      type: 'danger',
      title: services.t('contacts.deleteConfirmTitle'),
      message: services.t('contacts.deleteConfirmBody', { name }),
      confirmText: services.t('contacts.delete'),
      cancelText: services.t('common.cancel'),
    });
    if (!confirmed) return;
    try {
      await whilePending([contactKey(contact)], () => services.deleteContact(contact._id!));
      if (editingId.value === contact._id) cancelEdit();
      services.toastSuccess(t('contacts.contactDeleted'), name);
      await load();
    } catch (failure) {
      console.error('Delete contact failed:', failure);
      reportFailure(services, t('contacts.deleteFailed'), failure, '');
    }
  }

  return { contacts, loadError, loading, filterText, editingId, form, saving, filtered, formValid, load, startEdit, cancelEdit, save, remove };
}

export type ContactsState = ReturnType<typeof useContactsState>;
