// The device preference between drawing mail inline (shadow root) and in a sandboxed frame.
import { readonly, shallowRef, type DeepReadonly, type Ref } from 'vue';

export type MessageRendering = 'inline' | 'frame';

export const MESSAGE_RENDERING_KEY = 'velmora.messageRendering';

function readStoredRendering(): MessageRendering {
  try {
    return localStorage.getItem(MESSAGE_RENDERING_KEY) === 'frame' ? 'frame' : 'inline';
  } catch {
    return 'inline';
  }
}

const rendering = shallowRef<MessageRendering>(readStoredRendering());

function setRendering(value: MessageRendering): void {
  rendering.value = value;
  try {
    localStorage.setItem(MESSAGE_RENDERING_KEY, value);
  } catch {
    /* the preference still applies for this session */
  }
}

export function useMessageRendering(): { rendering: DeepReadonly<Ref<MessageRendering>>; setRendering: typeof setRendering } {
  return { rendering: readonly(rendering), setRendering };
}
