// Records of the mail service's writing help, and the choices the panel offers.

export interface AiConfig {
  enabled: boolean;
}

export interface AiUsage {
  /** Requests allowed in the window. */
  limit: number;
  /** Requests made in the window. */
  used: number;
  /** Length of the window in milliseconds. */
  windowMs: number;
}

export type AiTone = 'neutral' | 'formal' | 'friendly' | 'concise' | 'apologetic' | 'enthusiastic';

export interface AiDraftReplyRequest {
  messageId: string;
  folder: string;
  /** "auto" answers in the sender's language. */
  targetLanguage: string;
  userInstructions?: string;
  tone: AiTone;
}

export interface AiDraftReplyResult {
  draft: string;
  detectedSourceLanguage?: string;
  usage?: AiUsage;
}

export interface AiTranslateRequest {
  text: string;
  /** Absent for automatic detection. */
  sourceLanguage?: string;
  targetLanguage: string;
}

export interface AiTranslateResult {
  translated: string;
  detectedSourceLanguage?: string;
  usage?: AiUsage;
}

export interface AiDraft {
  html: string;
  plainText: string;
  detectedLanguage?: string;
}

export interface AiTranslation {
  translatedText: string;
  detectedSourceLanguage?: string;
}

// untranslated: fallback names where the engine has no display name for the code in the user's language.
export const AI_LANGUAGES: readonly { code: string; label: string }[] = [
  { code: 'en', label: 'English' },
  { code: 'de', label: 'German' },
  { code: 'es', label: 'Spanish' },
  { code: 'fr', label: 'French' },
  { code: 'it', label: 'Italian' },
  { code: 'pt', label: 'Portuguese' },
  { code: 'sq', label: 'Albanian' },
  { code: 'tr', label: 'Turkish' },
  { code: 'ar', label: 'Arabic' },
  { code: 'zh', label: 'Chinese' },
  { code: 'ja', label: 'Japanese' },
  { code: 'ru', label: 'Russian' },
  { code: 'nl', label: 'Dutch' },
  { code: 'pl', label: 'Polish' },
  { code: 'sv', label: 'Swedish' },
  { code: 'no', label: 'Norwegian' },
  { code: 'da', label: 'Danish' },
  { code: 'fi', label: 'Finnish' },
  { code: 'cs', label: 'Czech' },
  { code: 'el', label: 'Greek' },
  { code: 'he', label: 'Hebrew' },
  { code: 'hi', label: 'Hindi' },
  { code: 'ko', label: 'Korean' },
  { code: 'uk', label: 'Ukrainian' },
  { code: 'ro', label: 'Romanian' },
];

/** The tones, each with the catalogue key of its label. */
export const AI_TONES: readonly { value: AiTone; labelKey: string }[] = [
  { value: 'neutral', labelKey: 'compose.ai.tones.neutral' },
  { value: 'formal', labelKey: 'compose.ai.tones.formal' },
  { value: 'friendly', labelKey: 'compose.ai.tones.friendly' },
  { value: 'concise', labelKey: 'compose.ai.tones.concise' },
  { value: 'apologetic', labelKey: 'compose.ai.tones.apologetic' },
  { value: 'enthusiastic', labelKey: 'compose.ai.tones.enthusiastic' },
];
