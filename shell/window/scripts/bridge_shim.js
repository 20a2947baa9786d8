// ShellBridge and ShellChannel for the page (main world, top frame of the
// asset origin). Calls travel by window messages to the forwarder in the
// shell's isolated world, which alone can reach the native handler.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'ShellBridge')) return;

  // eslint-disable-next-line no-undef -- the shell writes this run's key here
  const invokeKey = __VELMORA_INVOKE_KEY__;
  const CALL = 'velmora-bridge:call';
  const REPLY = 'velmora-bridge:reply';
  const CHANNEL = 'velmora-bridge:channel';
  const CHANNEL_PREFIX = '__CHANNEL__:';

  const pending = new Map();
  const channels = new Map();
  let nextCallId = 1;
  let nextChannelId = 1;

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function rawBytes(payload) {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    return null;
  }

  // Messages of one channel are numbered by the shell and handed on in that order.
  class ShellChannel {
    #id;
    #next = 0;
    #held = new Map();
    onmessage = () => {};

    constructor(onmessage) {
      this.#id = nextChannelId++;
      channels.set(this.#id, this);
      if (typeof onmessage === 'function') this.onmessage = onmessage;
    }

    get id() {
      return this.#id;
    }

    _deliver(index, message) {
      this.#held.set(index, message);
      while (this.#held.has(this.#next)) {
        const next = this.#held.get(this.#next);
        this.#held.delete(this.#next);
        this.#next += 1;
        try {
          this.onmessage(next);
        } catch (error) {
          console.error(error);
        }
      }
    }

    toJSON() {
      return CHANNEL_PREFIX + this.#id;
    }
  }

  function invoke(key, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      const id = nextCallId++;
      pending.set(id, { resolve, reject });
      const bytes = rawBytes(args);
      const call = { type: CALL, id, key: String(key), invokeKey, headers: {} };
      if (options && options.headers) {
        for (const [name, value] of Object.entries(options.headers)) call.headers[name] = String(value);
      }
      if (bytes) {
        call.body = toBase64(bytes);
      } else {
        // Channels and other objects become plain JSON before they leave the page.
        call.args = JSON.parse(JSON.stringify(args ?? {}));
      }
      window.postMessage(call, '*');
    });
  }

  window.addEventListener('message', (event) => {
    if (event.source !== window) return;
    const data = event.data;
    if (!data || typeof data !== 'object') return;
    if (data.type === REPLY) {
      const call = pending.get(data.id);
      if (!call) return;
      pending.delete(data.id);
      event.stopImmediatePropagation();
      if (data.ok) call.resolve(data.value);
      else call.reject(data.error);
    } else if (data.type === CHANNEL) {
      const channel = channels.get(data.id);
      if (!channel) return;
      event.stopImmediatePropagation();
      channel._deliver(data.index, data.message);
    }
  });

  Object.defineProperty(window, 'ShellChannel', { value: ShellChannel, writable: false, configurable: false });
  Object.defineProperty(window, 'ShellBridge', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
  });
})();
