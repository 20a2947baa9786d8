// ShellBridge and ShellChannel for the page (main world, top frame of the
// asset origin). Calls travel by window messages to the forwarder in the
// shell's isolated world, which alone can reach the native handler.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'ShellBridge')) return;

  // eslint-disable-next-line no-undef -- the shell writes this run's key here
  const invokeKey = __VELMORA_INVOKE_KEY__;
  // Bytes travel beside the messages, through this address of the page's own
  // origin: a call's body is uploaded for a ticket, a byte result is fetched
  // by its ticket. Both tickets serve once.
  // eslint-disable-next-line no-undef -- the shell writes the address here
  const BYTES_PATH = __VELMORA_BYTES_PATH__;
  // eslint-disable-next-line no-undef -- the shell writes the header name here
  const BYTES_KEY_HEADER = __VELMORA_BYTES_KEY_HEADER__;
  // Kept from before any page script runs.
  const fetchBytes = window.fetch.bind(window);
  const CALL = 'velmora-bridge:call';
  const REPLY = 'velmora-bridge:reply';
  const CHANNEL = 'velmora-bridge:channel';
  const CHANNEL_PREFIX = '__CHANNEL__:';

  const pending = new Map();
  const channels = new Map();
  let nextCallId = 1;
  let nextChannelId = 1;

  async function refusal(response) {
    const text = await response.text().catch(() => '');
    return text || `the bridge answered ${response.status}`;
  }

  async function uploadBody(bytes) {
    const response = await fetchBytes(BYTES_PATH, {
      method: 'POST',
      body: bytes,
      headers: { [BYTES_KEY_HEADER]: invokeKey },
      cache: 'no-store',
    });
    if (!response.ok) throw await refusal(response);
    return response.text();
  }

  async function downloadResult(ticket) {
    const response = await fetchBytes(`${BYTES_PATH}/${encodeURIComponent(ticket)}`, {
      headers: { [BYTES_KEY_HEADER]: invokeKey },
      cache: 'no-store',
    });
    if (!response.ok) throw await refusal(response);
    return new Uint8Array(await response.arrayBuffer());
  }

  // Calls reach the shell in the order the page made them, even while an
  // earlier call's body is still uploading: the family threads keep that
  // order on disk.
  let lastPosted = null;
  function post(call, upload) {
    if (!upload && !lastPosted) {
      window.postMessage(call, '*');
      return;
    }
    const posted = Promise.all([lastPosted, upload])
      .then(([, ticket]) => {
        if (upload) call.bodyTicket = ticket;
        window.postMessage(call, '*');
      })
      .catch((error) => {
        const waiting = pending.get(call.id);
        pending.delete(call.id);
        if (waiting) waiting.reject(error instanceof Error ? error.message : String(error));
      });
    lastPosted = posted;
    posted.then(() => {
      if (lastPosted === posted) lastPosted = null;
    });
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
        post(call, uploadBody(bytes));
      } else {
        // Channels and other objects become plain JSON before they leave the page.
        call.args = JSON.parse(JSON.stringify(args ?? {}));
        post(call, null);
      }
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
      if (!data.ok) call.reject(data.error);
      else if (typeof data.bytesTicket === 'string') {
        downloadResult(data.bytesTicket).then(call.resolve, (error) =>
          call.reject(error instanceof Error ? error.message : String(error)),
        );
      } else call.resolve(data.value);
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
