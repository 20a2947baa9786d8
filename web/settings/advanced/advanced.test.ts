import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent } from 'vue';
import { flushPromises, mount } from '@vue/test-utils';
import { ApiError, mailApi } from '@/api';
import { createDefaultSettings, type MailboxSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import AdvancedView from './AdvancedView.vue';
import { SIEVE_CLOCK_MS, useSieveEditor } from './useSieveEditor';
import { checkSieve, lastSavedText, meansNoScript } from './sieve-checks';

const MB = 'mb-a';
const t = (key: string, params?: Record<string, unknown>) => (params ? i18n.global.t(key, params) : i18n.global.t(key));
const needs = (command: string, extension: string) => `\`${command}\` needs \`require "${extension}";\` at the start of the script.`;

describe('the Sieve checks', () => {
  it.each([
    ['an empty script', '', []],
    ['a blank script', '  \n\t\n', []],
    ['comments, then require with a list', '# made by Velmora\n#   rules\n\nrequire ["fileinto"];\nif true { keep; }\n', []],
    ['require with one string', 'require "fileinto";\nif header :contains "subject" "x" { fileinto "Work"; }', []],
    ['require in capitals, blanks before the bracket', '  REQUIRE   ["fileinto", "reject"];', []],
    ['a bracketed comment before require', '/* generated {by} Velmora */\nrequire "fileinto";', []],
    ['braces inside strings', 'require "fileinto";\nif header :contains "subject" "{urgent" { fileinto "}}"; }', []],
    ['braces and quotes inside comments', 'require "fileinto"; # a { in a comment, and a " too\nif true { keep; } /* } */', []],
    ['an escaped quote inside a string', 'require "fileinto";\nif header :is "subject" "say \\"{\\"" { keep; }', []],
    ['braces inside a text: block', 'require "vacation";\nvacation text: # the reply\nBack soon {maybe}\n..dot-stuffed line }\n.\n;', []],
    ['a script without extensions', '# note\nif header :contains "subject" "x" { discard; stop; }\nkeep;', []],
    ['a bare keep', 'keep;', []],
    ['a bare redirect', 'redirect "elsewhere@example.com";', []],
    ['anyof, allof, not and exists', 'if anyof (not exists "x-a", allof (true, size :over 10K)) { keep; }', []],
    ['an extension command without its require', 'if true { fileinto "Work"; fileinto "Other"; }', [needs('fileinto', 'fileinto')]],
    ['a tag of an extension', 'require "fileinto";\nfileinto :copy "Work";', [needs(':copy', 'copy')]],
    ['a require that names another extension', 'require "reject";\nvacation "Away";', [needs('vacation', 'vacation')]],
    ['three opens and two closes', 'require ["fileinto"];\nif a { if b { if c { keep; }\n}', ['Unbalanced braces: 3 opens vs 2 closes.']],
    ['a close brace outside a string beside one inside', 'require "x";\nif a { keep; } } # "}"', ['Unbalanced braces: 1 opens vs 2 closes.']],
    ['both problems', 'keep; fileinto "x"; }', ['Unbalanced braces: 0 opens vs 1 closes.', needs('fileinto', 'fileinto')]],
    ['an unclosed string', 'require "fileinto;\nif true { keep; }', ['A quoted string is not closed.']],
    ['an unclosed bracketed comment', 'require "x"; /* { keep; }', ['A /* comment */ is not closed.']],
    ['an unclosed text: block', 'require "vacation";\nvacation text:\nBack soon\n', ['A text: block is not closed by a line holding a single dot.']],
  ])('%s', (_name, script, errors) => {
    expect(checkSieve(script, t)).toEqual(errors);
  });

  it.each([
    [new ApiError('Sieve script not found', 404), true],
    [new ApiError('No script', 404), true],
    [new ApiError('Mailbox not found', 403), false],
    [new ApiError('Sieve backend not found', 500), false],
    [new Error('404'), false],
  ])('reads %s as no script: %s', (failure, none) => {
    expect(meansNoScript(failure)).toBe(none);
  });

  it.each([
    [0, 'Last saved just now'],
    [4_999, 'Last saved just now'],
    [-3_000, 'Last saved just now'],
    [5_000, 'Last saved 5 seconds ago'],
    [59_999, 'Last saved 59 seconds ago'],
    [60_000, 'Last saved 1 minute ago'],
    [119_000, 'Last saved 1 minute ago'],
    [120_000, 'Last saved 2 minutes ago'],
    [3_600_000, 'Last saved 1 hour ago'],
    [3 * 3_600_000 + 59_000, 'Last saved 3 hours ago'],
  ])('%d ms after saving reads "%s"', (elapsed, text) => {
    expect(lastSavedText(1_000_000, 1_000_000 + elapsed, t)).toBe(text);
  });
});

function record(fields: Partial<MailboxSettings> = {}, without: string[] = []): MailboxSettings {
  const settings: MailboxSettings = { ...createDefaultSettings(), mailboxId: MB, ...fields };
  for (const key of without) delete settings[key];
  return settings;
}

describe('the advanced section', () => {
  const toast = useToast();
  const toasts = () => toast.toasts.value.map((entry) => `${entry.type}: ${entry.title} | ${entry.message ?? ''}`);

  beforeEach(() => {
    vi.restoreAllMocks();
    vi.useFakeTimers({ shouldAdvanceTime: false, now: new Date('2026-03-02T09:00:00Z') });
    toast.clear();
    vi.spyOn(mailApi, 'listMaskedAliases').mockResolvedValue({ aliases: [] });
    vi.spyOn(mailApi, 'getLabels').mockResolvedValue({ labels: [] });
  });
  afterEach(() => vi.useRealTimers());

  const mountView = (settings = record()) =>
    mount(AdvancedView, { props: { mailboxId: MB, settings, saving: false }, global: { plugins: [i18n] } });
  const editor = (view: ReturnType<typeof mountView>) => view.find<HTMLTextAreaElement>('[data-testid="sieve-editor"]');

  it('opens with an empty editor and no toast when the mailbox has no script', async () => {
    vi.spyOn(mailApi, 'getSieveScript').mockRejectedValue(new ApiError('Sieve script not found', 404));
    const view = mountView();
    await flushPromises();
    expect(editor(view).element.value).toBe('');
    expect(view.find('[data-testid="sieve-ok"]').exists()).toBe(false);
    expect(toasts()).toEqual([]);
  });

  it('checks every edit, disables Save while the script is broken, and refuses to send one', async () => {
    vi.spyOn(mailApi, 'getSieveScript').mockResolvedValue({ script: 'require ["fileinto"];\n' });
    const update = vi.spyOn(mailApi, 'updateSieveScript');
    const view = mountView();
    await flushPromises();
    expect(view.find('[data-testid="sieve-ok"]').text()).toBe('Script looks syntactically OK.');
    await editor(view).setValue('require ["fileinto"];\nif a { if b { if c { keep; }\n}');
    expect(view.findAll('[data-testid="sieve-errors"] li').map((item) => item.text())).toEqual(['Unbalanced braces: 3 opens vs 2 closes.']);
    expect(view.find('[data-testid="sieve-save"]').attributes('disabled')).toBeDefined();
    expect(update).not.toHaveBeenCalled();
  });

  it('checks again on save, so a broken script never reaches the service', async () => {
    vi.spyOn(mailApi, 'getSieveScript').mockResolvedValue({ script: '' });
    const update = vi.spyOn(mailApi, 'updateSieveScript');
    let sieve!: ReturnType<typeof useSieveEditor>;
    mount(defineComponent({ setup: () => ((sieve = useSieveEditor(() => MB, t)), () => null) }));
    await flushPromises();
    sieve.scriptText.value = 'if true { fileinto "x"; }';
    await sieve.save();
    expect(update).not.toHaveBeenCalled();
    expect(toasts()).toEqual(['error: Sieve invalid | ' + needs('fileinto', 'fileinto')]);
  });

  it('saves the script and counts the time since on the 15-second clock', async () => {
    vi.spyOn(mailApi, 'getSieveScript').mockResolvedValue({ script: 'require ["fileinto"];\n' });
    const update = vi.spyOn(mailApi, 'updateSieveScript').mockResolvedValue({ message: 'ok' });
    const view = mountView();
    await flushPromises();
    await vi.advanceTimersByTimeAsync(10_000);
    await editor(view).setValue('require ["fileinto"];\nkeep;\n');
    await view.find('[data-testid="sieve-save"]').trigger('click');
    await flushPromises();
    expect(update).toHaveBeenCalledWith(MB, 'require ["fileinto"];\nkeep;\n');
    expect(toasts()).toEqual(['success: Sieve script saved | Active on Stalwart']);
    const lastSaved = () => view.find('[data-testid="sieve-last-saved"]').text();
    expect(lastSaved()).toBe('Last saved just now');
    // The clock was not restarted by the save: its next tick comes 5 s later.
    await vi.advanceTimersByTimeAsync(4_999);
    expect(lastSaved()).toBe('Last saved just now');
    await vi.advanceTimersByTimeAsync(1);
    expect(lastSaved()).toBe('Last saved 5 seconds ago');
    await vi.advanceTimersByTimeAsync(SIEVE_CLOCK_MS * 3);
    expect(lastSaved()).toBe('Last saved 50 seconds ago');
    await vi.advanceTimersByTimeAsync(SIEVE_CLOCK_MS);
    expect(lastSaved()).toBe('Last saved 1 minute ago');
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('reports a failed save and keeps the script; a script that cannot be read is not offered for saving', async () => {
    const read = vi.spyOn(mailApi, 'getSieveScript').mockResolvedValueOnce({ script: 'require ["x"];' }).mockRejectedValueOnce(new ApiError('Service unavailable', 503));
    const update = vi.spyOn(mailApi, 'updateSieveScript').mockRejectedValue(new ApiError('Unbalanced braces in the Sieve script', 400));
    const view = mountView();
    await flushPromises();
    await view.find('[data-testid="sieve-save"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="sieve-last-saved"]').exists()).toBe(false);
    expect(editor(view).element.value).toBe('require ["x"];');

    // A reset that fails claims no reload: the failure stands where the script was, with Retry.
    await view.find('[data-testid="sieve-reset"]').trigger('click');
    await flushPromises();
    expect(toasts()).toEqual(['error: Failed to save Sieve script | Unbalanced braces in the Sieve script']);
    expect(view.find('[data-testid="load-failed-reason"]').text()).toBe('Service unavailable');
    expect(view.find('[data-testid="sieve-editor"]').exists()).toBe(false);
    expect(view.find('[data-testid="sieve-save"]').exists()).toBe(false);
    expect(update).toHaveBeenCalledTimes(1);

    read.mockResolvedValueOnce({ script: 'keep;' });
    await view.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(editor(view).element.value).toBe('keep;');
    expect(view.find('[data-testid="sieve-save"]').exists()).toBe(true);
  });

  it('edits its four record fields, shows defaults for absent ones, and leaves the script out of Save and Cancel', async () => {
    vi.spyOn(mailApi, 'getSieveScript').mockResolvedValue({ script: 'require ["x"];' });
    const view = mountView(record({}, ['autoAdvance', 'templatesEnabled']));
    await flushPromises();
    expect(view.find<HTMLInputElement>('#advanced-auto-advance-threadlist').element.checked).toBe(true);
    const save = () => view.find('[data-testid="settings-save"]');
    expect(save().attributes('disabled')).toBeDefined();
    await editor(view).setValue('require ["y"];');
    expect(save().attributes('disabled')).toBeDefined();
    await view.find('#advanced-auto-advance-next').setValue(true);
    await view.find('#advanced-templatesEnabled').trigger('click');
    await save().trigger('click');
    const [[saved]] = view.emitted('save') as [[MailboxSettings]];
    expect(saved).toEqual({ autoAdvance: 'next', templatesEnabled: true, legacyMultipleInboxes: false, unreadMessageIcon: false });
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect(view.find<HTMLInputElement>('#advanced-auto-advance-threadlist').element.checked).toBe(true);
    expect(editor(view).element.value).toBe('require ["y"];');
  });
});
