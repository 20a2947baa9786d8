// The mailbox size of the sweeps that judge settings, contacts and calendar records, never the
// mail. Every row loads the mail page at least twice, and each load fetches, stores and draws the
// inbox's first page; a small inbox keeps that work small. The seeded labels, rules, blocks,
// aliases, contacts and calendars are the same at every size. (Sweeps that open an invitation
// keep the default size: the newest mail of a small inbox holds none.)
export const SMALL_MAILBOX = 40;
