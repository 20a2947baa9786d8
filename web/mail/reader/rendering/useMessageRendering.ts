// The device preference between drawing mail inline (shadow root) and in a sandboxed frame.
import { readonly, shallowRef, type DeepReadonly, type Ref } from 'vue';
import { readKey, writeKey } from '@/data/storage';

export type MessageRendering = 'inline' | 'frame';

export const MESSAGE_RENDERING_KEY = 'velmora.messageRendering';

const rendering = shallowRef<MessageRendering>(readKey(MESSAGE_RENDERING_KEY) === 'frame' ? 'frame' : 'inline');

function setRendering(value: MessageRendering): void {
  rendering.value = value;
  // Where storage fails, the preference still applies for this session.
  writeKey(MESSAGE_RENDERING_KEY, value);
}

export function useMessageRendering(): { rendering: DeepReadonly<Ref<MessageRendering>>; setRendering: typeof setRendering } {
  return { rendering: readonly(rendering), setRendering };
}
