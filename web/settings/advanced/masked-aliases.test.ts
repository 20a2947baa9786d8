import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { flushPromises, mount } from '@vue/test-utils';
import { ApiError, mailApi } from '@/api';
import { i18n, translatorFor } from '@/i18n';
import { useConfirmation } from '@/ui/confirmation';
import { useToast } from '@/ui/toast';
import { labelOptions } from './alias-labels';
import { aliasUsageLine, type MaskedAlias } from './masked-aliases';
import MaskedAliasManager from './MaskedAliasManager.vue';

const MB = 'mb-m';

const alias = (fields: Partial<MaskedAlias> = {}): MaskedAlias => ({
  _id: 'al1',
  localPart: 'shop.x7k2',
  domainPart: 'velmora.test',
  label: 'Online shop',
  active: true,
  receivedCount: 12,
  applyLabelSlug: '',
  moveToFolder: '',
  ...fields,
});

describe('masked alias texts', () => {
  it.each([
    [{}, ' Received 12 times '],
    [{ applyLabelSlug: 'shopping' }, ' Received 12 times  · Label: shopping'],
    [{ applyLabelSlug: 'shopping', moveToFolder: 'Archive', receivedCount: 0 }, ' Received 0 times  · Label: shopping · Folder: Archive'],
  ])('usage of %j', (fields, line) => {
    expect(aliasUsageLine(alias(fields))).toBe(line);
  });

  it('offers None, then the labels by display name or slug', () => {
    expect(labelOptions([{ slug: 'work', displayName: 'Work' }, { slug: 'misc' }], translatorFor('en'))).toEqual([
      { value: '', label: 'None' },
      { value: 'work', label: 'Work' },
      { value: 'misc', label: 'misc' },
    ]);
  });
});

describe('the masked alias manager', () => {
  const toast = useToast();
  const confirmation = useConfirmation();
  const toasts = () => toast.toasts.value.map((entry) => `${entry.type}: ${entry.title} | ${entry.message ?? ''}`);

  beforeEach(() => {
    vi.restoreAllMocks();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    toast.clear();
    confirmation.clear();
    vi.spyOn(mailApi, 'getLabels').mockResolvedValue({ labels: [{ slug: 'shopping', displayName: 'Shopping' }] });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const mountManager = () => mount(MaskedAliasManager, { props: { mailboxId: MB }, global: { plugins: [i18n] } });
  const titles = (view: ReturnType<typeof mountManager>) => view.findAll('[data-testid="alias-title"]').map((entry) => entry.text());

  it('shows a failed load with Retry, lists aliases, and puts a new alias on top', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockRejectedValueOnce(new ApiError('down', 503)).mockResolvedValueOnce({ aliases: [alias()] });
    const failed = mountManager();
    await flushPromises();
    // Not "no aliases yet": the list is unknown, and nothing is offered on top of it until it is read.
    expect(failed.find('[data-testid="alias-empty"]').exists()).toBe(false);
    expect(failed.find('[data-testid="alias-new"]').exists()).toBe(false);
    expect(failed.find('[data-testid="load-failed-reason"]').text()).toBe('down');
    await failed.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(titles(failed)).toEqual(['Online shop']);
    vi.mocked(mailApi.listMaskedAliases).mockResolvedValue({ aliases: [alias()] });

    const created = alias({ _id: 'al2', localPart: 'demo.abc', label: '', receivedCount: 0 });
    vi.spyOn(mailApi, 'createMaskedAlias').mockResolvedValueOnce({ alias: created, address: 'demo.abc@velmora.test' }).mockRejectedValueOnce(new ApiError('Quota reached', 409));
    const view = mountManager();
    await flushPromises();
    await view.find('[data-testid="alias-new"]').trigger('click');
    await flushPromises();
    expect(mailApi.createMaskedAlias).toHaveBeenCalledWith(MB, { label: '' }, expect.any(CreateKey));
    expect(titles(view)).toEqual(['Untitled alias', 'Online shop']);
    await view.find('[data-testid="alias-new"]').trigger('click');
    await flushPromises();
    expect(toasts()).toEqual(['success: Masked alias created | demo.abc@velmora.test', 'error: Create failed | Quota reached']);
  });

  it('switches an alias off at once and back on when the service is unreachable', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [alias()] });
    let fail!: (error: Error) => void;
    const update = vi.spyOn(mailApi, 'updateMaskedAlias').mockReturnValueOnce(new Promise((_resolve, reject) => (fail = reject)));
    const view = mountManager();
    await flushPromises();
    await view.find('#alias-active-al1').trigger('click');
    expect(update).toHaveBeenCalledWith(MB, 'al1', { active: false });
    expect(view.find('[data-testid="alias-marker"]').text()).toBe('Disabled');
    fail(new ApiError('Network error', 0));
    await flushPromises();
    expect(view.find('[data-testid="alias-marker"]').text()).toBe('Active');
    expect(toasts()).toEqual(['error: Update failed | Network error']);
  });

  it('takes no second switch or delete of an alias while its change is unanswered, and tells a lost answer as no answer', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [alias()] });
    let lose!: (error: Error) => void;
    const update = vi.spyOn(mailApi, 'updateMaskedAlias').mockReturnValueOnce(new Promise((_resolve, reject) => (lose = reject)));
    const remove = vi.spyOn(mailApi, 'deleteMaskedAlias');
    const view = mountManager();
    await flushPromises();
    await view.find('#alias-active-al1').trigger('click');
    await flushPromises();
    expect(view.find('[data-alias="al1"]').attributes('aria-busy')).toBe('true');
    await view.find('#alias-active-al1').trigger('click');
    await view.find('[data-action="delete"]').trigger('click');
    await flushPromises();
    expect(update).toHaveBeenCalledTimes(1);
    expect(remove).not.toHaveBeenCalled();
    expect(confirmation.confirmations.value).toEqual([]);
    lose(Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const }));
    await flushPromises();
    expect(view.find('[data-alias="al1"]').attributes('aria-busy')).toBeUndefined();
    expect(toasts()).toEqual(['warning: No answer from the mail service | It may have made the change all the same: what you see now is what it holds.']);
  });

  it('sends an edit once while its answer is on its way, its Save busy', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [alias()] });
    let answer!: () => void;
    const update = vi.spyOn(mailApi, 'updateMaskedAlias').mockReturnValueOnce(new Promise((resolve) => (answer = () => resolve({ alias: alias({ label: 'Shop B' }) }))));
    const view = mountManager();
    await flushPromises();
    await view.find('[data-action="edit"]').trigger('click');
    await view.find('[data-testid="alias-save"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="alias-save"]').attributes('aria-busy')).toBe('true');
    await view.find('[data-testid="alias-save"]').trigger('click');
    expect(update).toHaveBeenCalledTimes(1);
    answer();
    await flushPromises();
    expect(view.find('[data-testid="alias-save"]').exists()).toBe(false);
  });

  it('edits in a modal that stays open on failure and replaces the card on success', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [alias()] });
    const update = vi
      .spyOn(mailApi, 'updateMaskedAlias')
      .mockRejectedValueOnce(new ApiError('Unknown label', 400))
      .mockResolvedValueOnce({ alias: alias({ label: 'Shop B', applyLabelSlug: 'shopping', moveToFolder: 'Archive' }) });
    const view = mountManager();
    await flushPromises();
    await view.find('[data-action="edit"]').trigger('click');
    expect(view.find('[data-testid="alias-editor"]').text()).toContain('shop.x7k2@velmora.test');
    await view.find('#alias-label').setValue('Shop B');
    const selects = view.findAllComponents({ name: 'SelectField' });
    expect(selects[0].props('options')).toEqual([{ value: '', label: 'None' }, { value: 'shopping', label: 'Shopping' }]);
    selects[0].vm.$emit('update:modelValue', 'shopping');
    selects[1].vm.$emit('update:modelValue', 'Archive');
    await view.find('[data-testid="alias-save"]').trigger('click');
    await flushPromises();
    expect(update).toHaveBeenCalledWith(MB, 'al1', { label: 'Shop B', applyLabelSlug: 'shopping', moveToFolder: 'Archive', active: true });
    expect(view.find('[data-testid="alias-editor"]').exists()).toBe(true);
    await view.find('[data-testid="alias-save"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="alias-editor"]').exists()).toBe(false);
    expect(titles(view)).toEqual(['Shop B']);
    expect(view.find('[data-testid="alias-usage"]').text()).toBe('Received 12 times  · Label: shopping · Folder: Archive');
    expect(toasts()).toEqual(['error: Update failed | Unknown label', 'success: Masked alias updated | shop.x7k2@velmora.test']);
    await view.find('[data-action="edit"]').trigger('click');
    await view.find('[data-testid="alias-editor-backdrop"]').trigger('click');
    expect(view.find('[data-testid="alias-editor"]').exists()).toBe(false);
  });

  it('deletes only when the question is answered yes', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [alias()] });
    const remove = vi.spyOn(mailApi, 'deleteMaskedAlias').mockResolvedValue({ message: 'ok' });
    const view = mountManager();
    await flushPromises();
    const answer = async (yes: boolean) => {
      await view.find('[data-action="delete"]').trigger('click');
      const [question] = confirmation.confirmations.value;
      expect(question.message).toBe('Delete masked alias shop.x7k2@velmora.test?');
      confirmation.answer(question.id, yes);
      await vi.advanceTimersByTimeAsync(300);
      await flushPromises();
    };
    await answer(false);
    expect(remove).not.toHaveBeenCalled();
    expect(titles(view)).toEqual(['Online shop']);
    await answer(true);
    expect(remove).toHaveBeenCalledWith(MB, 'al1');
    expect(view.find('[data-testid="alias-empty"]').exists()).toBe(true);
    expect(toasts()).toEqual(['success: Masked alias deleted | shop.x7k2@velmora.test']);
  });

  it('copies the address, or says the clipboard is unavailable', async () => {
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [alias()] });
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('denied'));
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const view = mountManager();
    await flushPromises();
    await view.find('[data-action="copy"]').trigger('click');
    await flushPromises();
    await view.find('[data-action="copy"]').trigger('click');
    await flushPromises();
    expect(writeText).toHaveBeenCalledWith('shop.x7k2@velmora.test');
    expect(toasts()).toEqual(['success: Copied | shop.x7k2@velmora.test', 'error: Copy failed | Clipboard unavailable']);
  });
});
