// The service calls of one AI panel: a busy flag, the error in the user's words, the last
// results and the usage counter. Every panel has its own instance.
import { ref } from 'vue';
import { ApiError, mailApi } from '@/api';
import { answeredNothing, failureLine, type FailureToasts } from '@/ui/toast/no-answer';
import { aiErrorText, aiTextToHtml, asAiUsage, usageRemaining } from './ai-text';
import type { AiDraft, AiDraftReplyRequest, AiTone, AiTranslateRequest, AiTranslation, AiUsage } from './ai-types';

/** A reply that lacks the field the call exists for counts as a failed request. */
class MissingResult extends Error {}

function textField(reply: unknown, field: string): string {
  const value = (reply as Record<string, unknown> | null)?.[field];
  if (typeof value !== 'string') throw new MissingResult(field);
  return value;
}

function optionalText(reply: unknown, field: string): string | undefined {
  const value = (reply as Record<string, unknown> | null)?.[field];
  return typeof value === 'string' ? value : undefined;
}

/** `toasts` tell a request that got no answer, as everywhere else. */
export function useAiAssist(mailboxId: string, toasts?: FailureToasts) {
  const loading = ref(false);
  const error = ref<string | null>(null);
  const lastDraft = ref<AiDraft | null>(null);
  const lastTranslation = ref<AiTranslation | null>(null);
  const usage = ref<AiUsage | null>(null);

  async function refreshUsage(): Promise<void> {
    try {
      const next = asAiUsage(await mailApi.getAiUsage());
      if (next) usage.value = next;
    } catch {
      // The badge keeps what it showed.
    }
  }

  function takeUsage(reply: unknown): void {
    const next = asAiUsage((reply as Record<string, unknown> | null)?.usage);
    if (next) usage.value = next;
  }

  async function run<T>(call: () => Promise<unknown>, accept: (reply: unknown) => T): Promise<T | null> {
    loading.value = true;
    error.value = null;
    try {
      const reply = await call();
      const result = accept(reply);
      void refreshUsage();
      takeUsage(reply);
      return result;
    } catch (failure) {
      error.value = toasts && answeredNothing(failure) ? failureLine(toasts, failure, '') : aiErrorText(failure);
      // At the limit the badge would still count requests left: ask for the real count.
      if (failure instanceof ApiError && failure.details?.code === 'rate_limited') void refreshUsage();
      return null;
    } finally {
      loading.value = false;
    }
  }

  function draftReply(request: AiDraftReplyRequest): Promise<AiDraft | null> {
    return run(
      () => mailApi.aiDraftReply(mailboxId, request),
      (reply) => {
        const draft = textField(reply, 'draft');
        lastDraft.value = { html: aiTextToHtml(draft), plainText: draft, detectedLanguage: optionalText(reply, 'detectedSourceLanguage') };
        return lastDraft.value;
      },
    );
  }

  function translate(request: AiTranslateRequest): Promise<AiTranslation | null> {
    return run(
      () => mailApi.aiTranslate(mailboxId, request),
      (reply) => {
        lastTranslation.value = {
          translatedText: textField(reply, 'translated'),
          detectedSourceLanguage: optionalText(reply, 'detectedSourceLanguage'),
        };
        return lastTranslation.value;
      },
    );
  }

  function detectLanguage(text: string): Promise<string | null> {
    return run(() => mailApi.aiDetectLanguage(mailboxId, { text }), (reply) => textField(reply, 'language'));
  }

  function summarize(text: string): Promise<string | null> {
    return run(() => mailApi.aiSummarize(mailboxId, { text }), (reply) => textField(reply, 'summary'));
  }

  function adjustTone(text: string, tone: AiTone): Promise<string | null> {
    return run(() => mailApi.aiAdjustTone(mailboxId, { text, tone }), (reply) => textField(reply, 'result'));
  }

  return {
    loading,
    error,
    lastDraft,
    lastTranslation,
    usage,
    usageRemaining: () => usageRemaining(usage.value),
    refreshUsage,
    draftReply,
    translate,
    detectLanguage,
    summarize,
    adjustTone,
  };
}

export type AiAssist = ReturnType<typeof useAiAssist>;
