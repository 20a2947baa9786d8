import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CATALOGUE_DIR, flattenCatalogue, readCatalogueSources } from './build/catalogue-sources';
import { findKeyUses, scanKeyUses } from './build/key-usage';
import { findReturnedLiterals, findTemplateLiterals, findReportLiterals, scanLiteralTexts } from './build/literal-texts';

const WEB_ROOT = join(CATALOGUE_DIR, '..', '..');

describe('key scan', () => {
  it.each([
    [`{{ $t('common.save') }}`, ['common.save']],
    [`t("setup.storage.title", { a: 1 })`, ['setup.storage.title']],
    ['i18n.global.t(`toasts.archived`)', ['toasts.archived']],
    [`const { t } = useI18n(); t( 'list.refresh' )`, ['list.refresh']],
    [`t(\`folders.\${slug}\`); te('folders.inbox'); split('a.b'); format('x.y')`, []],
    [`t('plain'); t(key)`, []],
  ])('finds the literal keys in %s', (source, keys) => {
    expect(findKeyUses(source, 'x.vue').map((use) => use.key)).toEqual(keys);
  });

  it('every key used in the client exists in the catalogue', () => {
    const known = flattenCatalogue(readCatalogueSources().en);
    const unknown = scanKeyUses(WEB_ROOT)
      .filter((use) => !known.has(use.key))
      .map((use) => `${use.file}:${use.line} ${use.key}`);
    expect(unknown).toEqual([]);
  });
});

describe('literal user-visible texts', () => {
  const scanFile = (source: string) => [...findReportLiterals(source, 'x.ts'), ...findReturnedLiterals(source, 'x.ts')].map((found) => found.text);
  const sfc = (template: string, script = '') => `<script setup lang="ts">${script}</script>\n<template>\n${template}\n</template>`;

  it.each([
    ['words between tags', sfc('<p>Load images</p>'), ['Load images']],
    ['a visible attribute', sfc('<button title="Close" aria-label="Close panel">x</button>'), ['title="Close"', 'aria-label="Close panel"']],
    ['a placeholder', sfc('<input placeholder="Search mail">'), ['placeholder="Search mail"']],
    ['a quoted text in a bound attribute', sfc(`<b :title="open ? 'Hide details' : 'Show details'" />`), [":title 'Hide details'", ":title 'Show details'"]],
    ['text around an interpolation', sfc('<span>{{ count }} selected</span>'), ['{{ count }} selected']],
    ['catalogue texts', sfc(`<p :title="t('a.b')">{{ t('common.save') }}</p>`), []],
    ['a comparison in a bound attribute', sfc(`<i :label="provider === 'google' ? t('a.b') : t('a.c')" />`), []],
    ['a prose text in a bound prop', sfc(`<Bar :text="busy ? 'Processing on server…' : progress" :mode="'inline'" :icon="'mail-open'" />`), [":text 'Processing on server…'"]],
    ['a ">" inside an attribute', sfc(`<i :class="[index > step ? 'bg-gray-300' : '']" />`), []],
    ['comments, product name and key caps', sfc('<!-- Load it --><b>Velmora Mail</b><kbd>Enter</kbd>'), []],
  ])('in a template: %s', (_name, source, texts) => {
    expect(findTemplateLiterals(source, 'x.vue').map((found) => found.text)).toEqual(texts);
  });

  it.each([
    [`toast.success('Folder created')`, ['Folder created']],
    [`services.toastError('Snooze failed', failureText(failure, 'Could not snooze message'))`, ['Snooze failed', 'Could not snooze message']],
    ['toastSuccess(`${name} emptied`)', ['${name} emptied']],
    [`useToast().error("Couldn't move")`, ["Couldn't move"]],
    [`toast.success(t('toasts.saved'), t('toasts.folderUpToDate', { folder }))`, []],
    [`showToast('warning', t('a.b'))`, []],
    [`console.error('Snooze failed:', failure)`, []],
    [`reports.success('Saved'); reports.error('Save failed', failureText(failure, ''))`, ['Saved', 'Save failed']],
    [`show('success', 'Cache refreshed'); show('error', t('a.b'))`, ['Cache refreshed']],
    [`notify.warning(\n  'Quota almost full',\n)`, ['Quota almost full']],
    [`this.error('bundle has a bare rule'); logger.info.bind(null)`, []],
  ])('in a report call: %s', (source, texts) => {
    expect(findReportLiterals(source, 'x.ts').map((found) => found.text)).toEqual(texts);
  });

  it.each([
    ['a range built in a template literal', 'function range(a, b, c) { return `${a}-${b} of ${c}`; }', ['${a}-${b} of ${c}']],
    ['a single capitalised word', `function label() { return 'Draft'; }`, ['Draft']],
    ['both arms of an arrow', "const left = (n: number) => (n === 1 ? '1 day left' : `${n}d left`);", ['1 day left', '${n}d left']],
    ['a text inside a returned object', `function look() { return { text: 'Deleting soon', color: 'bg-red-500' }; }`, ['Deleting soon']],
    ['a fallback after ||', `function title(m) { return m.name || 'New message'; }`, ['New message']],
    ['class lists, slugs, ids and keys', "function f(n) { if (n) return 'bg-red-400 text-white'; if (n > 1) return 'inbox'; return `tpl-${n}`; }", []],
    ['catalogue lookups and call arguments', "const f = (list: string[]) => t('a.b') + list.join(', ') + new Intl.DateTimeFormat('en-US').format(0);", []],
    ['markup, styles and addresses', 'const f = (y: string) => `<div class="x">${y}</div>` + `color:${y};` + `https://${y}/css2`;', []],
    ['a comparison', `const f = (v: string) => (v === 'Inbox' ? 1 : 2);`, []],
    ['a function promising service names', `function back(): 'INBOX' | 'Sent' { return 'Sent'; }`, []],
    ['the text fields of an option list', "const CHOICES = [{ value: 7, label: 'Last 7 days' }, { value: 30, labelKey: 'a.b', icon: 'Archive' }];", ['Last 7 days']],
    ['dialog settings handed to a call', "confirm({ type: 'danger', message: t('a.b'), confirmText: 'Delete' });", ['Delete']],
    ['a confirmation\'s texts', "showConfirmation({ type: 'danger', title: 'Delete forever?', cancelText: t('a.b') });", ['Delete forever?']],
    ['an aria label of an object', "const button = { 'aria-label': 'Close panel', ariaLabel: 'Open menu' };", ['Close panel', 'Open menu']],
    ['texts set on an element', "el.setAttribute('aria-label', 'Quoted text'); el.setAttribute('role', 'textbox'); el.title = 'Drag to move';", ['Quoted text', 'Drag to move']],
    ['the browser\'s dialogs', "window.alert('Copied'); confirm(`Leave ${name}?`); dialog.confirm('x.y');", ['Copied', 'Leave ${name}?']],
    ['the fallback of a failure text', "state.error = failureText(failure, 'Update failed'); failureText(failure, t('a.b'));", ['Update failed']],
    ['a statement saying why it stays', 'function auth(token) {\n  // untranslated: the HTTP scheme.\n  return `Bearer ${token}`;\n}', []],
  ])('handed to the screen from script: %s', (_name, source, texts) => {
    expect(findReturnedLiterals(source, 'x.ts').map((found) => found.text)).toEqual(texts);
  });

  it('reads the script of a component, with the line in the file', () => {
    const source = "<template>\n  <b />\n</template>\n<script setup lang=\"ts\">\nconst aria = computed(() => `Unread, ${name}`);\n</script>";
    expect(findReturnedLiterals(source, 'x.vue')).toEqual([{ file: 'x.vue', line: 5, text: 'Unread, ${name}' }]);
  });

  it('catches a text planted back into a row formatter', () => {
    const file = join(WEB_ROOT, 'mail', 'list', 'message-list', 'row-text.ts');
    const source = readFileSync(file, 'utf8');
    expect(findReturnedLiterals(source, 'row-text.ts')).toEqual([]);
    const planted = source.replace("return t('messageList.deletingSoon');", "return 'Deleting soon';");
    expect(planted).not.toBe(source);
    expect(findReturnedLiterals(planted, 'row-text.ts').map((found) => found.text)).toEqual(['Deleting soon']);
  });

  it('catches a text planted back into the settings save report', () => {
    const file = join(WEB_ROOT, 'settings', 'screen', 'save-path.ts');
    const source = readFileSync(file, 'utf8');
    const planted = source.replace("reports.success(t('settings.settingsSaved'));", "reports.success('Saved');");
    expect(planted).not.toBe(source);
    expect(scanFile(source)).toEqual([]);
    expect(scanFile(planted)).toEqual(['Saved']);
  });

  // Every module of the client is parsed: slower than a unit test on a busy machine.
  it('no template, toast or formatter of the client shows a literal text', () => {
    const literals = scanLiteralTexts(WEB_ROOT)
      .map((found) => `${found.file}:${found.line} ${JSON.stringify(found.text)}`);
    expect(literals).toEqual([]);
  }, 30_000);
});
