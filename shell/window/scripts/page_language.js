// Tells the shell the language the page shows (its root element's lang), at
// load and at every change, so that the shell's own dialogs speak it too.
(() => {
  let sent = null;
  const send = () => {
    const root = document.documentElement;
    const lang = (root && root.getAttribute('lang')) || '';
    if (lang === sent) return;
    sent = lang;
    window.webkit.messageHandlers.velmoraLanguage.postMessage(lang);
  };
  const watch = () => {
    if (!document.documentElement) return;
    new MutationObserver(send).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
    send();
  };
  if (document.documentElement) watch();
  else document.addEventListener('DOMContentLoaded', watch, { once: true });
})();
