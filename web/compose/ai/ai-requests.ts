// The requests the panel sends, built from its choices; null when the request cannot be made.
import { bodyPlainText } from './ai-text';
import type { AiDraftReplyRequest, AiTone, AiTranslateRequest } from './ai-types';

export const AUTO_LANGUAGE = 'auto';

export interface DraftChoices {
  messageId?: string;
  folder?: string;
  targetLanguage: string;
  tone: AiTone;
  instructions: string;
}

export interface TranslateChoices {
  /** The compose body as HTML. */
  body: string;
  sourceLanguage: string;
  targetLanguage: string;
}

export function buildDraftRequest(choices: DraftChoices): AiDraftReplyRequest | null {
  if (!choices.messageId || !choices.folder) return null;
  const request: AiDraftReplyRequest = {
    messageId: choices.messageId,
    folder: choices.folder,
    targetLanguage: choices.targetLanguage,
    tone: choices.tone,
  };
  const instructions = choices.instructions.trim();
  if (instructions) request.userInstructions = instructions;
  return request;
}

/**
 * The body goes out as its plain text, paragraphs kept: that is what the panel shows as the
 * text to translate, and a translation of plain text can be put back into the body escaped.
 */
export function buildTranslateRequest(choices: TranslateChoices): AiTranslateRequest | null {
  const text = bodyPlainText(choices.body);
  if (!text) return null;
  const request: AiTranslateRequest = { text, targetLanguage: choices.targetLanguage };
  if (choices.sourceLanguage && choices.sourceLanguage !== AUTO_LANGUAGE) request.sourceLanguage = choices.sourceLanguage;
  return request;
}
