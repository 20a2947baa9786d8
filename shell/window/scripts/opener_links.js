// Links meant for a new tab (target "_blank", or Ctrl or Shift held) go to the
// system's handler; every other click stays with the web view.
(() => {
  'use strict';
  const bridge = window.ShellBridge;
  if (!bridge) return;
  const SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    // The composed path reaches into open shadow roots.
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.hasAttribute('href') || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let protocol;
    try {
      protocol = new URL(anchor.href).protocol;
    } catch {
      return;
    }
    if (!SCHEMES.has(protocol)) return;
    event.preventDefault();
    bridge.invoke('plugin:opener|open_url', { url: anchor.href }).catch(() => {});
  });
})();
