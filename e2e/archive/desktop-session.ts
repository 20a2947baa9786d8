// The packed client in the program's own window, signed in to the development service as the
// demo account, with the device-local offline settings given before the first page load.
import type { PageInspector } from '../app/webkit-devtools';
import { DEMO_ACCOUNTS } from '../harness/mail-service';

const [DEMO] = DEMO_ACCOUNTS;
export const DEMO_MAILBOX = 'mbx0001';

export async function signInDesktop(inspector: PageInspector, offline?: Record<string, unknown>): Promise<void> {
  await inspector.waitFor(`document.querySelector('#webmail-login-email') !== null`, 30_000);
  if (offline) await inspector.evaluate(`localStorage.setItem('webmail_user_settings_v2:${DEMO_MAILBOX}', ${JSON.stringify(JSON.stringify({ offline }))})`);
  await inspector.evaluate(`(() => {
    const type = (selector, value) => {
      const input = document.querySelector(selector);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('#webmail-login-email', ${JSON.stringify(DEMO.email)});
    type('#webmail-login-password', ${JSON.stringify(DEMO.password)});
    return true;
  })()`);
  await inspector.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Sign In' && !b.disabled)`);
  await inspector.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign In').click()`);
  await inspector.waitFor(`location.pathname === '/webmail' && document.querySelector('.message-row[data-row-id]') !== null`, 60_000);
}
