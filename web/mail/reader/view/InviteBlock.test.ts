import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import type { CalendarInvite } from '@/mail/reader/ics';
import InviteBlock from './InviteBlock.vue';

const invite = (method: string | null): CalendarInvite => ({
  method,
  uid: 'u1',
  summary: 'Planning',
  description: '',
  location: '',
  start: '2026-03-10T09:00:00',
  end: null,
  startsAt: new Date('2026-03-10T08:00:00Z'),
  endsAt: null,
  isUtc: false,
  isAllDay: false,
  tzid: 'Europe/Berlin',
  organizer: { email: 'org@x.test', name: 'Org' },
  attendees: [],
  sequence: 0,
  raw: '',
});

describe('InviteBlock', () => {
  it.each([
    { method: 'REQUEST', kind: 'Invitation', answers: true },
    { method: 'CANCEL', kind: 'Cancelled', answers: false },
    { method: 'REPLY', kind: 'Reply', answers: false },
  ])('$method shows "$kind" and offers an answer: $answers', ({ method, kind, answers }) => {
    const block = mount(InviteBlock, { props: { invite: invite(method), busy: false, adding: false, added: false, status: '' }, global: { plugins: [i18n] } });
    expect(block.text()).toContain(kind);
    expect(block.findAll('[data-rsvp]')).toHaveLength(answers ? 3 : 0);
    expect(block.find('[data-invite-add]').exists()).toBe(answers);
    expect(block.find('[data-invite-dismiss]').exists()).toBe(true);
  });
});
