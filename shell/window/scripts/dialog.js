// alert sends its text to the native message box and returns at once; confirm
// answers with a promise of the shell's reply.
(() => {
  'use strict';
  const bridge = window.ShellBridge;
  if (!bridge) return;
  const text = (args) => (args.length ? String(args[0]) : '');
  window.alert = function alert(...args) {
    bridge.invoke('plugin:dialog|message', { message: text(args) }).catch(() => {});
  };
  window.confirm = function confirm(...args) {
    return bridge.invoke('plugin:dialog|confirm', { message: text(args) });
  };
})();
