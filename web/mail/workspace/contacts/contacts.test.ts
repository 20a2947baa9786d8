import { describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { ApiError } from '@/api';
import { contactRecord, contactShownName, emptyContactForm, filterContacts, formFromContact, isContactFormValid, type MailContact } from './contacts';
import { useContactsState, type ContactServices } from './contacts-state';
import { useToast } from '@/ui/toast';

describe('contact rules', () => {
  it.each([
    [{ firstName: 'Mira', lastName: 'Lindqvist', name: 'M L', email: 'm@x.de' }, 'Mira Lindqvist'],
    [{ firstName: '', lastName: 'Lindqvist' }, 'Lindqvist'],
    [{ name: 'Dr. Anna Maria Berg', email: 'a@x.de' }, 'Dr. Anna Maria Berg'],
    [{ firstName: ' ', email: 'only@x.de' }, 'only@x.de'],
    [{ company: 'ACME' }, '(no name)'],
  ])('%o shows as "%s"', (fields, shown) => {
    expect(contactShownName({ _id: '1', ...fields })).toBe(shown);
  });

  it.each([
    [{ lastName: 'Berg', email: 'anna@example.de' }, true],
    [{ firstName: 'Anna', email: '  anna@example.de  ' }, true],
    [{ lastName: 'Berg', email: 'anna@localhost' }, false],
    [{ firstName: '  ', lastName: ' ', email: 'anna@example.de' }, false],
    [{ firstName: 'Anna', email: 'example.de' }, false],
    [{ firstName: 'Anna', email: '' }, false],
  ])('a form with %o is valid: %s', (fields, valid) => {
    expect(isContactFormValid({ ...emptyContactForm(), ...fields })).toBe(valid);
  });

  const book: MailContact[] = [
    { _id: '1', firstName: 'Mira', lastName: 'Lindqvist', email: 'mira@nordwind.se', company: 'Nordwind' },
    { _id: '2', name: 'Jonas Weber', email: 'jonas@example.de', company: 'ACME Corp' },
    { _id: '3', firstName: 'Sam', email: 'SAM@Acme.io' },
    { _id: '4' },
  ];
  it.each([
    ['', ['1', '2', '3', '4']],
    ['acme', ['2', '3']],
    ['ACME', ['2', '3']],
    ['jonas w', ['2']],
    ['no name', ['4']],
    ['lindqvist', ['1']],
    [' mira', []],
  ])('the filter "%s" lists %o', (text, ids) => {
    expect(filterContacts(book, text).map((contact) => contact._id)).toEqual(ids);
  });

  it.each([
    [{ name: 'Anna Maria Berg', email: 'a@x.de' }, { firstName: 'Anna', lastName: 'Maria Berg', email: 'a@x.de' }],
    [{ name: '  Cher ' }, { firstName: 'Cher', lastName: '' }],
    [{ firstName: 'Mira', name: 'Ignored Name' }, { firstName: 'Mira', lastName: '' }],
    [{ lastName: 'Weber', company: 'ACME', phone: '+49 30' }, { firstName: '', lastName: 'Weber', company: 'ACME', phone: '+49 30' }],
  ])('%o opens in the form as %o', (fields, form) => {
    expect(formFromContact({ _id: '1', ...fields })).toEqual({ ...emptyContactForm(), ...form });
  });

  it('sends every field trimmed', () => {
    expect(contactRecord({ firstName: ' A ', lastName: ' B', email: ' a@b.de ', company: 'C ', phone: ' 1 ' })).toEqual({
      firstName: 'A', lastName: 'B', email: 'a@b.de', company: 'C', phone: '1',
    });
  });
});

function setup(overrides: Partial<ContactServices> = {}) {
  const toasts: [string, string, string?][] = [];
  let stored: MailContact[] = [
    { _id: 'c1', firstName: 'Mira', lastName: 'Lindqvist', email: 'mira@nordwind.se' },
    { _id: 'c2', name: 'Jonas Weber', email: 'jonas@example.de' },
  ];
  const services: ContactServices = {
    mailboxId: () => 'mb1',
    getContacts: vi.fn(async () => ({ contacts: stored.map((c) => ({ ...c })) })),
    createContact: vi.fn(async (_mb, record) => {
      stored = [...stored, { _id: `c${stored.length + 1}`, ...record }];
      return {};
    }),
    updateContact: vi.fn(async (id, record) => {
      stored = stored.map((c) => (c._id === id ? { _id: id, ...record } : c));
      return {};
    }),
    deleteContact: vi.fn(async (id) => {
      stored = stored.filter((c) => c._id !== id);
      return {};
    }),
    confirm: vi.fn(async () => true),
    toastSuccess: (title, message) => void toasts.push(['success', title, message]),
    toastError: (title, message) => void toasts.push(['error', title, message]),
    toastWarning: (title, message) => void toasts.push(['warning', title, message]),
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    ...overrides,
  };
  return { state: useContactsState(services), services, toasts };
}

describe('the contacts tool', () => {
  it('adds a contact with trimmed fields, empties the form and reloads', async () => {
    const { state, services, toasts } = setup();
    await state.load();
    Object.assign(state.form, { firstName: ' Anna ', lastName: '', email: ' anna@example.de ', company: 'ACME', phone: '' });
    await state.save();
    expect(services.createContact).toHaveBeenCalledWith('mb1', { firstName: 'Anna', lastName: '', email: 'anna@example.de', company: 'ACME', phone: '' }, expect.any(CreateKey));
    expect(toasts).toEqual([['success', 'Contact added', 'Anna']]);
    expect(state.form).toEqual(emptyContactForm());
    expect(state.contacts.value.map((c) => c._id)).toEqual(['c1', 'c2', 'c3']);
  });

  it('edits a contact that has only a full name and saves it under its id', async () => {
    const { state, services, toasts } = setup();
    await state.load();
    state.startEdit(state.contacts.value[1]);
    expect([state.editingId.value, state.form.firstName, state.form.lastName]).toEqual(['c2', 'Jonas', 'Weber']);
    state.form.company = 'Weber GmbH';
    await state.save();
    expect(services.updateContact).toHaveBeenCalledWith('c2', expect.objectContaining({ firstName: 'Jonas', lastName: 'Weber', company: 'Weber GmbH' }));
    expect(toasts).toEqual([['success', 'Contact updated', 'Jonas Weber']]);
    expect(state.editingId.value).toBeNull();
  });

  it('sends nothing for an invalid form, and only once while a save is on its way', async () => {
    let finish!: () => void;
    const { state, services } = setup({ createContact: vi.fn(() => new Promise<unknown>((done) => (finish = () => done({})))) });
    Object.assign(state.form, { lastName: 'Berg', email: 'anna@localhost' });
    await state.save();
    expect(services.createContact).not.toHaveBeenCalled();
    state.form.email = 'anna@example.de';
    const first = state.save();
    await state.save();
    finish();
    await first;
    expect(services.createContact).toHaveBeenCalledTimes(1);
  });

  it('a failed save keeps the form and says why', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, toasts } = setup({ updateContact: vi.fn(async () => Promise.reject(new Error('Invalid email address'))) });
    await state.load();
    state.startEdit(state.contacts.value[0]);
    await state.save();
    expect(toasts).toEqual([['error', 'Save failed', 'Invalid email address']]);
    expect([state.editingId.value, state.form.firstName]).toEqual(['c1', 'Mira']);
    expect(console.error).toHaveBeenCalledWith('Contact save failed:', expect.any(Error));
  });

  it('a create whose answer was lost says so, keeps the form, and Try again gets the contact made without a second', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const toast = useToast();
    toast.clear();
    // A service that honours keys: the first answer is lost after the contact was made.
    const made = new Map<string, MailContact>();
    let loseNext = true;
    const createContact = vi.fn(async (_mb: string, record: object, key: CreateKey) => key.run(async (value) => {
      if (!made.has(value)) made.set(value, { _id: `k${made.size + 1}`, ...record });
      if (loseNext) {
        loseNext = false;
        const lost = new ApiError('Network error or server unavailable');
        lost.outcome = 'unknown';
        throw lost;
      }
      return { contact: made.get(value) };
    }));
    const { state, toasts } = setup({ createContact });
    Object.assign(state.form, { firstName: 'Anna', email: 'anna@example.de' });
    await state.save();
    expect(toasts).toEqual([]);
    expect(toast.toasts.value.map((t) => [t.type, t.title, t.message, t.action?.label])).toEqual([
      ['warning', 'Not confirmed', "Couldn't confirm the contact was saved. Try again: it won't be added twice.", 'Try again'],
    ]);
    expect(state.form.firstName).toBe('Anna');
    await toast.runToastAction(toast.toasts.value[0].id);
    expect(made.size).toBe(1);
    expect(toasts).toEqual([['success', 'Contact added', 'Anna']]);
    expect(state.form).toEqual(emptyContactForm());
    await vi.waitFor(() => expect(toast.toasts.value).toEqual([]));
    // The next contact is another create, with a key of its own.
    Object.assign(state.form, { firstName: 'Anna', email: 'anna@example.de' });
    await state.save();
    expect(made.size).toBe(2);
    toast.clear();
  });

  it('a retry by Save after a lost answer also takes the "not confirmed" card away', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const toast = useToast();
    toast.clear();
    const lost = Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    const keys: string[] = [];
    const createContact = vi.fn((_mb: string, _record: object, key: CreateKey) =>
      key.run(async (value) => {
        keys.push(value);
        if (keys.length === 1) throw lost;
        return {};
      }));
    const { state } = setup({ createContact });
    Object.assign(state.form, { firstName: 'Bo', email: 'bo@example.de' });
    await state.save();
    expect(toast.toasts.value.filter((t) => t.visible)).toHaveLength(1);
    await state.save();
    expect(keys[1]).toBe(keys[0]);
    expect(toast.toasts.value.filter((t) => t.visible)).toEqual([]);
    toast.clear();
  });

  it('deleting the contact open in the form asks first, then empties the form', async () => {
    const { state, services, toasts } = setup();
    await state.load();
    state.startEdit(state.contacts.value[0]);
    await state.remove(state.contacts.value[0]);
    expect(services.confirm).toHaveBeenCalledWith({
      type: 'danger', title: 'contacts.deleteConfirmTitle', message: 'contacts.deleteConfirmBody {"name":"Mira Lindqvist"}',
      confirmText: 'contacts.delete', cancelText: 'common.cancel',
    });
    expect(services.deleteContact).toHaveBeenCalledWith('c1');
    expect([state.editingId.value, state.form]).toEqual([null, emptyContactForm()]);
    expect(toasts).toEqual([['success', 'Contact deleted', 'Mira Lindqvist']]);
    expect(state.contacts.value.map((c) => c._id)).toEqual(['c2']);
  });

  it('a declined or failed delete changes nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, services, toasts } = setup({
      confirm: vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true),
      deleteContact: vi.fn(async () => Promise.reject(new Error('Contact not found'))),
    });
    await state.load();
    state.startEdit(state.contacts.value[1]);
    await state.remove(state.contacts.value[1]);
    expect(services.deleteContact).not.toHaveBeenCalled();
    await state.remove(state.contacts.value[1]);
    expect(toasts).toEqual([['error', 'Delete failed', 'Contact not found']]);
    expect([state.editingId.value, state.contacts.value.length]).toEqual(['c2', 2]);
  });


  it('a delete on its way takes no second one, and a lost answer to an update or delete says no answer came', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const lost = () => Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    let lose!: (error: Error) => void;
    const { state, services, toasts } = setup({
      deleteContact: vi.fn().mockImplementationOnce(() => new Promise((_resolve, reject) => (lose = reject))).mockResolvedValue({}),
      updateContact: vi.fn(async () => Promise.reject(lost())),
    });
    await state.load();
    const first = state.remove(state.contacts.value[0]);
    await vi.waitFor(() => expect(services.deleteContact).toHaveBeenCalledTimes(1));
    await state.remove(state.contacts.value[0]);
    expect(services.confirm).toHaveBeenCalledTimes(1);
    lose(lost());
    await first;
    state.startEdit(state.contacts.value[1]);
    await state.save();
    const noAnswer = ['warning', 'No answer from the mail service', 'It may have made the change all the same: what you see now is what it holds.'];
    expect(toasts).toEqual([noAnswer, noAnswer]);
    // Asked again once the first is answered: the row is no longer taken.
    await state.remove(state.contacts.value[0]);
    expect(services.deleteContact).toHaveBeenCalledTimes(2);
  });
  it('a failed load says why instead of listing what it had, and a later load clears it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const getContacts = vi.fn()
      .mockResolvedValueOnce({ contacts: [{ _id: 'x', email: 'x@y.de' }] })
      .mockRejectedValueOnce(new ApiError('Contacts store is offline', 503))
      .mockResolvedValueOnce({});
    const { state } = setup({ getContacts });
    await state.load();
    expect(state.loadError.value).toBeNull();
    await state.load();
    expect(state.loadError.value).toBe('Contacts store is offline');
    expect(console.error).toHaveBeenCalledWith('Failed to load contacts:', expect.any(ApiError));
    await state.load();
    expect([state.loadError.value, state.contacts.value]).toEqual([null, []]);
  });

  it('is busy from the start until a load is answered, and again while a later one is on its way, answered or failed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let answer!: (reply: { contacts: MailContact[] }) => void;
    let fail!: (failure: Error) => void;
    const getContacts = vi.fn()
      .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
      .mockImplementationOnce(() => new Promise((_resolve, reject) => (fail = reject)));
    const { state } = setup({ getContacts });
    // The empty list before the first answer is not the service's.
    expect([state.loading.value, state.contacts.value]).toEqual([true, []]);
    const first = state.load();
    expect(state.loading.value).toBe(true);
    answer({ contacts: [{ _id: 'x', email: 'x@y.de' }] });
    await first;
    expect(state.loading.value).toBe(false);
    const second = state.load();
    expect(state.loading.value).toBe(true);
    fail(new ApiError('Contacts store is offline', 503));
    await second;
    expect([state.loading.value, state.loadError.value]).toEqual([false, 'Contacts store is offline']);
  });
});
