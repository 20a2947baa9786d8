export {
  MAX_SINGLE_NOTIFICATIONS,
  NOTIFICATION_TAG_PREFIX,
  PREVIEW_LIMIT,
  SUMMARY_TAG,
  notificationBody,
  notificationTitle,
  summaryTitle,
  useNewMailNotifications,
  type NewMailNotifications,
  type NotificationPermissionState,
  type NotifyOptions,
} from './new-mail';
