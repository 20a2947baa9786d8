export { default as WebmailContacts } from './WebmailContacts.vue';
export type { MailContact } from './contacts';
