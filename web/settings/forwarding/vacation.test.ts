import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { ApiError, mailApi } from '@/api';
import { i18n } from '@/i18n';
import { emptyVacationForm, formFromVacation, htmlToPlainText, vacationBody, type VacationForm } from './vacation-form';
import VacationResponderForm from './VacationResponderForm.vue';

const MB = 'mb-v';

/** Runs the test on a user's clock in `zone`. */
function inTimeZone(zone: string): void {
  const before = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = zone;
  });
  afterEach(() => {
    process.env.TZ = before;
  });
}

describe('the away reply form', () => {
  inTimeZone('America/New_York');

  it('takes the user\'s calendar days, texts and audience from the service', () => {
    expect(
      formFromVacation({
        // Midnight and the last second of the days in New York, as the service stores them.
        vacation: { isEnabled: true, fromDate: '2026-07-01T04:00:00.000Z', toDate: '2026-07-15T03:59:59.000Z', subject: 'Away', htmlBody: '<p>Hi</p>' },
        contactsOnly: true,
        orgOnly: false,
      }),
    ).toEqual({ enabled: true, fromDate: '2026-07-01', toDate: '2026-07-14', subject: 'Away', htmlBody: '<p>Hi</p>', textBody: '', onlyContacts: true, onlyDomain: false });
    expect(formFromVacation(undefined)).toEqual(emptyVacationForm());
  });

  it.each([
    ['America/New_York', '2026-07-01', '2026-07-14', '2026-07-01T04:00:00.000Z', '2026-07-15T03:59:59.000Z'],
    ['Asia/Tokyo', '2026-07-01', '2026-07-14', '2026-06-30T15:00:00.000Z', '2026-07-14T14:59:59.000Z'],
    ['Europe/Berlin', '2026-12-24', '2026-12-26', '2026-12-23T23:00:00.000Z', '2026-12-26T22:59:59.000Z'],
    ['UTC', '2026-07-01', '2026-07-01', '2026-07-01T00:00:00.000Z', '2026-07-01T23:59:59.000Z'],
  ])('in %s sends %s to %s as the user\'s own days, and reads them back so', (zone, first, last, from, to) => {
    process.env.TZ = zone;
    const body = vacationBody({ ...emptyVacationForm(), enabled: true, fromDate: first, toDate: last });
    expect([body.fromDate, body.toDate]).toEqual([from, to]);
    expect(formFromVacation({ vacation: { fromDate: from, toDate: to } })).toMatchObject({ fromDate: first, toDate: last });
  });

  it.each<[string, Partial<VacationForm>, Record<string, unknown>]>([
    ['only a first day', { fromDate: '2026-07-01' }, { fromDate: '2026-07-01T04:00:00.000Z', toDate: null }],
    ['days that already carry a time', { fromDate: '2026-07-01T08:00:00Z', toDate: '2026-07-02T12:00' }, { fromDate: '2026-07-01T08:00:00Z', toDate: '2026-07-02T12:00' }],
    ['no days', {}, { fromDate: null, toDate: null }],
    [
      'an HTML message without a plain text',
      { htmlBody: '<p>I am <b>away</b></p>\n<p>until   Monday</p>' },
      { htmlBody: '<p>I am <b>away</b></p>\n<p>until   Monday</p>', textBody: 'I am away\nuntil Monday' },
    ],
    ['a loaded plain text', { htmlBody: '<p>new</p>', textBody: 'old text' }, { textBody: 'old text' }],
    ['switched off, audience as loaded', { enabled: false, subject: 'Away', onlyContacts: true, onlyDomain: true }, { isEnabled: false, subject: 'Away', contactsOnly: true, orgOnly: true }],
  ])('sends %s', (_name, fields, expected) => {
    expect(vacationBody({ ...emptyVacationForm(), enabled: true, ...fields })).toMatchObject(expected);
  });

  it.each([
    ['character references', '<p>Tom &amp; Jerry&nbsp;are&#160;out &lt;until&gt; Monday &quot;&#x1F334;&quot;</p>', 'Tom & Jerry are out <until> Monday "\u{1F334}"'],
    ['paragraphs, breaks and an empty line', '<div>\n  <p>a</p><br/><p>b\tc</p>  </div><p><br></p><p>d</p>', 'a\n\nb c\n\nd'],
    ['list items and inline markup', '<ul><li><b>one</b></li><li><a href="x">two</a></li></ul>', 'one\ntwo'],
    ['markup that is not text', '<style>p{}</style><p>shown</p><script>hidden()</script>', 'shown'],
    ['nothing', '', ''],
  ])('turns HTML with %s into plain text', (_name, html, text) => {
    expect(htmlToPlainText(html)).toBe(text);
  });
});

describe('the away reply section', () => {
  inTimeZone('UTC');
  beforeEach(() => {
    vi.restoreAllMocks();
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });
  afterEach(() => vi.useRealTimers());

  const mountForm = () =>
    mount(VacationResponderForm, {
      props: { mailboxId: MB, domain: 'velmora.test' },
      global: { plugins: [i18n], stubs: { VacationMessageEditor: { name: 'EditorStub', props: ['modelValue'], emits: ['update:modelValue'], template: '<div class="editor-stub">{{ modelValue }}</div>' } } },
    });

  it('keeps the values when switched off, and shows "Saved" for two seconds', async () => {
    vi.spyOn(mailApi, 'getVacation').mockResolvedValue({
      vacation: { isEnabled: true, fromDate: '2026-07-01T00:00:00Z', toDate: '2026-07-14T23:59:59Z', subject: 'Away', htmlBody: '<p>Back soon</p>', textBody: 'Back soon' },
      contactsOnly: false,
      orgOnly: true,
    });
    const update = vi.spyOn(mailApi, 'updateVacation').mockResolvedValue({});
    const form = mountForm();
    await flushPromises();
    expect(form.find<HTMLInputElement>('#vacation-first-day').element.value).toBe('2026-07-01');
    expect(form.find('.editor-stub').text()).toBe('<p>Back soon</p>');
    await form.find('#vacation-enabled').trigger('click');
    expect(form.find('#vacation-subject').exists()).toBe(false);
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(update).toHaveBeenCalledWith(MB, {
      isEnabled: false,
      // The days as stored: the user did not touch them.
      fromDate: '2026-07-01T00:00:00Z',
      toDate: '2026-07-14T23:59:59Z',
      subject: 'Away',
      htmlBody: '<p>Back soon</p>',
      textBody: 'Back soon',
      contactsOnly: false,
      orgOnly: true,
    });
    expect(form.find('[data-testid="vacation-saved"]').text()).toBe('Saved');
    await vi.advanceTimersByTimeAsync(1900);
    expect(form.find('[data-testid="vacation-saved"]').exists()).toBe(true);
    await vi.advanceTimersByTimeAsync(200);
    expect(form.find('[data-testid="vacation-saved"]').exists()).toBe(false);
  });

  it('lets the plain text follow an edited message, and shows a failure beside the button', async () => {
    vi.spyOn(mailApi, 'getVacation').mockResolvedValue({ vacation: { isEnabled: true, htmlBody: '<p>Old</p>', textBody: 'Old' } });
    const update = vi.spyOn(mailApi, 'updateVacation').mockRejectedValueOnce(new ApiError('The end date lies before the start date', 400)).mockRejectedValueOnce(new ApiError('', 500)).mockResolvedValue({});
    const form = mountForm();
    await flushPromises();
    form.findComponent({ name: 'EditorStub' }).vm.$emit('update:modelValue', '<p>New <i>text</i></p>');
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(update.mock.calls[0][1]).toMatchObject({ htmlBody: '<p>New <i>text</i></p>', textBody: 'New text' });
    expect(form.find('[data-testid="vacation-error"]').text()).toBe('The end date lies before the start date');
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(form.find('[data-testid="vacation-error"]').text()).toBe('Save failed');
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(form.find('[data-testid="vacation-error"]').exists()).toBe(false);
    // Saved: the next save of the unchanged message keeps the text that went with it.
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(update.mock.calls[3][1]).toMatchObject({ textBody: 'New text' });
  });

  it('shows a failed load with the reason and no form to save, and loads on Retry', async () => {
    const stored = { vacation: { isEnabled: true, subject: 'Away', htmlBody: '<p>Back soon</p>' } };
    vi.spyOn(mailApi, 'getVacation').mockRejectedValueOnce(new ApiError('Service unavailable', 503)).mockResolvedValue(stored);
    const update = vi.spyOn(mailApi, 'updateVacation').mockResolvedValue({});
    const form = mountForm();
    await flushPromises();
    expect(form.find('[data-testid="load-failed-reason"]').text()).toBe('Service unavailable');
    expect(form.find('#vacation-enabled').exists()).toBe(false);
    expect(form.find('[data-testid="vacation-save"]').exists()).toBe(false);
    await form.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(form.find('[data-testid="load-failed"]').exists()).toBe(false);
    expect(form.find<HTMLInputElement>('#vacation-subject').element.value).toBe('Away');
    expect(update).not.toHaveBeenCalled();
  });

  it('sends back the stored days untouched when saved on another clock, and a changed day as the user\'s own', async () => {
    // Stored from New York: midnight of July 1 to the last second of July 14 there.
    vi.spyOn(mailApi, 'getVacation').mockResolvedValue({ vacation: { isEnabled: true, fromDate: '2026-07-01T04:00:00.000Z', toDate: '2026-07-15T03:59:59.000Z', subject: 'Away' } });
    const update = vi.spyOn(mailApi, 'updateVacation').mockResolvedValue({});
    process.env.TZ = 'Asia/Tokyo';
    const form = mountForm();
    await flushPromises();
    await form.find('#vacation-subject').setValue('Out of office');
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(update.mock.calls[0][1]).toMatchObject({ fromDate: '2026-07-01T04:00:00.000Z', toDate: '2026-07-15T03:59:59.000Z' });
    await form.find('#vacation-last-day').setValue('2026-07-20');
    await form.find('[data-testid="vacation-save"]').trigger('click');
    await flushPromises();
    expect(update.mock.calls[1][1]).toMatchObject({ fromDate: '2026-07-01T04:00:00.000Z', toDate: '2026-07-20T14:59:59.000Z' });
  });
});
