// The message view's images choice, for what it shows of a message elsewhere (the inline
// reply's quote under it): remote content loads only where the reader allowed it.
import { inject, provide, type InjectionKey } from 'vue';

export type RemoteImagesAllowed = (messageId: string) => boolean;

const remoteImagesAllowedKey: InjectionKey<RemoteImagesAllowed> = Symbol('remoteImagesAllowed');

export function provideRemoteImagesAllowed(allowed: RemoteImagesAllowed): void {
  provide(remoteImagesAllowedKey, allowed);
}

/** Outside a message view nothing remote is allowed. */
export function injectRemoteImagesAllowed(): RemoteImagesAllowed {
  return inject(remoteImagesAllowedKey, () => false);
}
