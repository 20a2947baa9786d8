import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/api';
import { useAiAssist } from './use-ai-assist';

const api = vi.hoisted(() => ({
  getAiUsage: vi.fn(),
  aiDraftReply: vi.fn(),
  aiTranslate: vi.fn(),
  aiDetectLanguage: vi.fn(),
  aiSummarize: vi.fn(),
  aiAdjustTone: vi.fn(),
}));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

const USAGE = { limit: 50, used: 13, windowMs: 3_600_000 };
const DRAFT_REQUEST = { messageId: 'm1.eml', folder: 'INBOX', targetLanguage: 'auto', tone: 'neutral' as const };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

afterEach(() => vi.resetAllMocks());

describe('useAiAssist', () => {
  it('is busy while a draft is asked for, then keeps it as HTML and takes the usage of the reply', async () => {
    const reply = deferred<unknown>();
    api.aiDraftReply.mockReturnValue(reply.promise);
    api.getAiUsage.mockReturnValue(new Promise(() => {}));
    const assist = useAiAssist('mb1');
    assist.error.value = 'old failure';

    const pending = assist.draftReply(DRAFT_REQUEST);
    expect(assist.loading.value).toBe(true);
    expect(assist.error.value).toBeNull();
    expect(api.aiDraftReply).toHaveBeenCalledWith('mb1', DRAFT_REQUEST);

    reply.resolve({ draft: 'Hi <Mira>,\n\nyes.', detectedSourceLanguage: 'en', usage: { limit: 50, used: 14, windowMs: 3_600_000 } });
    const draft = await pending;
    expect(draft).toEqual({ html: '<p>Hi &lt;Mira&gt;,</p><p>yes.</p>', plainText: 'Hi <Mira>,\n\nyes.', detectedLanguage: 'en' });
    expect(assist.lastDraft.value).toEqual(draft);
    expect(assist.loading.value).toBe(false);
    expect(assist.usage.value).toEqual({ limit: 50, used: 14, windowMs: 3_600_000 });
    expect(assist.usageRemaining()).toBe(36);
    // Every answered request also asks for the counter afresh.
    expect(api.getAiUsage).toHaveBeenCalledTimes(1);
  });

  it('lets the usage refresh replace the reply usage when it answers later', async () => {
    const refresh = deferred<unknown>();
    api.getAiUsage.mockReturnValue(refresh.promise);
    api.aiTranslate.mockResolvedValue({ translated: 'Hallo', detectedSourceLanguage: 'en', usage: { limit: 50, used: 1, windowMs: 3_600_000 } });
    const assist = useAiAssist('mb1');
    await assist.translate({ text: 'Hello', targetLanguage: 'de' });
    expect(assist.lastTranslation.value).toEqual({ translatedText: 'Hallo', detectedSourceLanguage: 'en' });
    expect(assist.usage.value?.used).toBe(1);
    refresh.resolve({ limit: 50, used: 2, windowMs: 3_600_000 });
    await vi.waitFor(() => expect(assist.usage.value?.used).toBe(2));
  });

  it.each([
    ['rate limited', new ApiError('AI request limit reached', 429, { code: 'rate_limited' }), 'You have reached the AI request limit for this hour. Try again later.', 1],
    ['content blocked', new ApiError('no', 400, { code: 'content_blocked' }), 'The AI refused this request for safety reasons.', 0],
    ['service message', new ApiError('Failed to generate AI draft', 500), 'Failed to generate AI draft', 0],
    ['a reply without a draft', null, 'AI request failed', 0],
  ])('on a failure (%s) shows the text, keeps the earlier draft and is usable again', async (_label, failure, text, usageRefreshes) => {
    api.getAiUsage.mockResolvedValue(USAGE);
    api.aiDraftReply.mockResolvedValueOnce({ draft: '<p>First</p>' });
    const assist = useAiAssist('mb1');
    await assist.draftReply(DRAFT_REQUEST);
    const first = assist.lastDraft.value;
    api.getAiUsage.mockClear();

    if (failure) api.aiDraftReply.mockRejectedValueOnce(failure);
    else api.aiDraftReply.mockResolvedValueOnce({ detectedSourceLanguage: 'en' });
    expect(await assist.draftReply(DRAFT_REQUEST)).toBeNull();
    expect(assist.error.value).toBe(text);
    expect(assist.lastDraft.value).toEqual(first);
    expect(assist.loading.value).toBe(false);
    // Only the limit makes the counter worth asking for again: the badge must not promise requests left.
    expect(api.getAiUsage).toHaveBeenCalledTimes(usageRefreshes);
  });

  it('says no answer came for a request whose answer was lost, on its line and as a notice', async () => {
    const toasts = { toastError: vi.fn(), toastWarning: vi.fn() };
    const assist = useAiAssist('mb1', toasts);
    api.aiTranslate.mockRejectedValueOnce(Object.assign(new ApiError('Network error'), { outcome: 'unknown' as const }));
    expect(await assist.translate({ text: 'Hello', targetLanguage: 'de' })).toBeNull();
    expect(assist.error.value).toBe('No answer from the mail service');
    expect(toasts.toastWarning).toHaveBeenCalledWith('No answer from the mail service', expect.any(String));
    expect(toasts.toastError).not.toHaveBeenCalled();
    expect(assist.loading.value).toBe(false);
  });

  it('keeps the badge as it was when the usage refresh fails or answers nonsense', async () => {
    api.getAiUsage.mockResolvedValueOnce(USAGE);
    const assist = useAiAssist('mb1');
    await assist.refreshUsage();
    expect(assist.usage.value).toEqual(USAGE);
    api.getAiUsage.mockRejectedValueOnce(new ApiError('Failed to load AI usage', 500));
    await assist.refreshUsage();
    api.getAiUsage.mockResolvedValueOnce({ limit: 'many' });
    await assist.refreshUsage();
    expect(assist.usage.value).toEqual(USAGE);
    expect(assist.error.value).toBeNull();
  });

  it('reads no usage as nothing remaining to tell', () => {
    expect(useAiAssist('mb1').usageRemaining()).toBeNull();
  });

  it.each([
    ['detectLanguage', () => useAiAssist('mb1').detectLanguage('Hallo'), api.aiDetectLanguage, { language: 'de' }, { text: 'Hallo' }, 'de'],
    ['summarize', () => useAiAssist('mb1').summarize('One. Two.'), api.aiSummarize, { summary: 'One.' }, { text: 'One. Two.' }, 'One.'],
    ['adjustTone', () => useAiAssist('mb1').adjustTone('hi', 'formal'), api.aiAdjustTone, { result: 'Good day' }, { text: 'hi', tone: 'formal' }, 'Good day'],
  ])('%s asks the service and hands its answer on', async (_name, call, endpoint, reply, request, result) => {
    api.getAiUsage.mockResolvedValue(USAGE);
    endpoint.mockResolvedValue(reply);
    expect(await call()).toBe(result);
    expect(endpoint).toHaveBeenCalledWith('mb1', request);
  });
});
