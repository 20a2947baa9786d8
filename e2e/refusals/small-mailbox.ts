// Mailbox sizes of the refusal sweeps. Every row loads the mail page at least twice, and each
// load fetches, stores and draws the inbox's first page (up to 200 messages) and reads ahead the
// bodies of its newest; a small inbox keeps that work small. The seeded labels, rules, blocks,
// aliases, contacts, calendars and folders are the same at every size, and so is the newest mail
// (the fixture lays it out from the newest back), which is what the mail rows act on.
export const SMALL_MAILBOX = 40;

/** The smallest of those sizes whose newest inbox mail (the first 30) holds an invitation. */
export const INVITATION_MAILBOX = 60;
