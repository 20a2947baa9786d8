export { default as AiAssistButton } from './AiAssistButton.vue';
export { default as AiAssistPanel } from './AiAssistPanel.vue';
export { useAiAssist, type AiAssist } from './use-ai-assist';
export { aiTextToHtml } from './ai-text';
export type { AiConfig, AiUsage } from './ai-types';
