// The shell's isolated world, top frame of the asset origin only: relays
// ShellBridge calls from this window to the native handler with the page's
// real origin, and hands replies and channel messages back to the page.
(() => {
  'use strict';
  const CALL = 'velmora-bridge:call';
  const REPLY = 'velmora-bridge:reply';
  const CHANNEL = 'velmora-bridge:channel';
  const handler = window.webkit.messageHandlers.__VELMORA_HANDLER__;
  // eslint-disable-next-line no-undef -- the shell writes this run's key here
  const invokeKey = __VELMORA_INVOKE_KEY__;
  const FETCH_KEY = 'plugin:__channel__|fetch';

  function post(message) {
    window.postMessage(message, '*');
  }

  window.addEventListener(
    'message',
    (event) => {
      // Only this window's own page may call; frames and other windows post
      // from elsewhere.
      if (event.source !== window) return;
      const data = event.data;
      if (!data || typeof data !== 'object' || data.type !== CALL) return;
      event.stopImmediatePropagation();
      const id = data.id;
      let text;
      try {
        text = JSON.stringify({
          key: data.key,
          invokeKey: data.invokeKey,
          origin: self.origin,
          args: data.args,
          bodyTicket: data.bodyTicket,
          headers: data.headers,
        });
      } catch (error) {
        post({ type: REPLY, id, ok: false, error: String(error) });
        return;
      }
      handler.postMessage(text).then(
        (value) => {
          // A byte result comes as an object naming its ticket; the page
          // fetches the bytes itself.
          if (value && typeof value === 'object' && typeof value.bytesTicket === 'string') {
            post({ type: REPLY, id, ok: true, bytesTicket: value.bytesTicket });
            return;
          }
          let parsed = null;
          try {
            parsed = typeof value === 'string' ? JSON.parse(value) : null;
          } catch {
            parsed = null;
          }
          post({ type: REPLY, id, ok: true, value: parsed });
        },
        (error) => post({ type: REPLY, id, ok: false, error: String(error && error.message !== undefined ? error.message : error) }),
      );
    },
    true,
  );

  // Called by the shell for each channel message. A large message is held by
  // the shell and fetched here; the page orders messages by index.
  globalThis.__velmoraChannelMessage = (id, index, message, fetchId) => {
    if (fetchId === undefined || fetchId === null) {
      post({ type: CHANNEL, id, index, message });
      return;
    }
    const text = JSON.stringify({ key: FETCH_KEY, invokeKey, origin: self.origin, args: { id: fetchId } });
    handler.postMessage(text).then(
      (value) => post({ type: CHANNEL, id, index, message: JSON.parse(value) }),
      (error) => console.error('[bridge] channel message lost:', String(error)),
    );
  };
})();
