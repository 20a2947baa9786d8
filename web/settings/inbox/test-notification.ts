// The inbox section's "Send test": one system notification that a second test replaces.

export const TEST_NOTIFICATION_TITLE = 'Velmora Mail';
export const TEST_NOTIFICATION_BODY = "Notifications are working. You'll see these when new mail arrives in the background.";
export const TEST_NOTIFICATION_TAG = 'velmora-test';

type NotificationConstructor = new (title: string, options?: NotificationOptions) => Notification;

/** Shows the test notification; without the system's notifications, or when it refuses, nothing happens. */
export function showTestNotification(): void {
  const api = (globalThis as { Notification?: unknown }).Notification;
  if (typeof api !== 'function') return;
  try {
    const shown = new (api as NotificationConstructor)(TEST_NOTIFICATION_TITLE, { body: TEST_NOTIFICATION_BODY, tag: TEST_NOTIFICATION_TAG });
    shown.onclick = () => {
      try {
        window.focus();
      } catch {
        // A window that cannot take focus still closes the notification.
      }
      shown.close();
    };
  } catch {
    // The system refused to show it; the banner already says notifications are allowed.
  }
}
