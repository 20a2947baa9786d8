export interface AppIconEntry {
  viewBox: string;
  /** Stroked entries take the current text colour as their stroke; the others colour themselves. */
  stroked: boolean;
  /** Fixed inner SVG markup; never built from data. */
  markup: string;
}

const own = (viewBox: string, markup: string): AppIconEntry => ({ viewBox, stroked: false, markup });
const outline = (markup: string): AppIconEntry => ({ viewBox: '0 0 24 24', stroked: true, markup });

const line = 'stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" fill="none"';

export const appIconRegistry = {
  inbox: own('0 0 22 20', `<path ${line} d="M1 11.5 4 2.8A2 2 0 0 1 5.9 1.5h10.2a2 2 0 0 1 1.9 1.3l3 8.7v5.5a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2z"/><path ${line} d="M1 11.5h5.5l1.5 2.5h6l1.5-2.5H21"/>`),
  calendar: own('0 0 20 22', `<rect ${line} x="1" y="3" width="18" height="18" rx="2.5"/><path ${line} d="M1 8.5h18M6 1v4M14 1v4"/><circle cx="6" cy="13" r="1" fill="currentColor"/><circle cx="10" cy="13" r="1" fill="currentColor"/><circle cx="14" cy="13" r="1" fill="currentColor"/>`),
  contacts: own('0 0 20 20', `<circle ${line} cx="10" cy="6.5" r="4"/><path ${line} d="M2 19c.8-4 4-6 8-6s7.2 2 8 6"/>`),
  settings: own('0 0 21 23', `<path ${line} d="M10.5 1.5l2 1.2.3 2.3 2 1.1 2.2-.8 2 3.4-1.8 1.5v2.3l1.8 1.5-2 3.4-2.2-.8-2 1.1-.3 2.3-2 1.2-2-1.2-.3-2.3-2-1.1-2.2.8-2-3.4L3 12.6v-2.3L1.2 8.8l2-3.4 2.2.8 2-1.1.3-2.3z"/><circle ${line} cx="10.5" cy="11.5" r="3"/>`),
  search: own('0 0 23 23', `<circle ${line} cx="9.5" cy="9.5" r="8"/><path ${line} d="M15.5 15.5 22 22"/>`),
  tune: own('0 0 18 16', `<path ${line} d="M1 3h9M14 3h3M1 8h3M8 8h9M1 13h11M16 13h1"/><circle ${line} cx="12" cy="3" r="2"/><circle ${line} cx="6" cy="8" r="2"/><circle ${line} cx="14" cy="13" r="2"/>`),
  refresh: own('0 0 18 20', `<path ${line} d="M16 9a7 7 0 0 1-12.3 4.6M2 11a7 7 0 0 1 12.3-4.6"/><path ${line} d="M14.5 2v4.5H10M3.5 18v-4.5H8"/>`),
  grid: own('0 0 18 18', `<rect ${line} x="1" y="1" width="6.5" height="6.5" rx="1.5"/><rect ${line} x="10.5" y="1" width="6.5" height="6.5" rx="1.5"/><rect ${line} x="1" y="10.5" width="6.5" height="6.5" rx="1.5"/><rect ${line} x="10.5" y="10.5" width="6.5" height="6.5" rx="1.5"/>`),
  close: outline('<path d="M6 6l12 12M18 6 6 18"/>'),
  plus: outline('<path d="M12 5v14M5 12h14"/>'),
  back: outline('<path d="M15 18l-6-6 6-6"/>'),
  'chevron-right': outline('<path d="M9 18l6-6-6-6"/>'),
  trash: outline('<path d="M4 7h16M10 11v6M14 11v6M5 7l1 12a2 2 0 0 0 2 2h8a2 2 0 0 0 2-2l1-12M9 7V4h6v3"/>'),
  'mail-unread': outline('<path d="M21 11v7a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2h10"/><path d="M3 7l9 6 5-3.3"/><circle cx="19.5" cy="4.5" r="2.5" fill="currentColor"/>'),
  'mail-open': outline('<path d="M3 10l9-6 9 6v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/><path d="M3 10l9 6 9-6"/>'),
  archive: outline('<rect x="3" y="4" width="18" height="4" rx="1"/><path d="M5 8v11a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8M10 12h4"/>'),
  snooze: outline('<circle cx="12" cy="13" r="8"/><path d="M12 9v4l2.5 2.5M5 3 2 6M19 3l3 3"/>'),
  label: outline('<path d="M3 12V4a1 1 0 0 1 1-1h8l9 9-9 9z"/><circle cx="7.5" cy="7.5" r="1.5"/>'),
  check: outline('<path d="M5 13l4 4L19 7" stroke-width="2.5"/>'),
  'check-all': outline('<path d="M12 2l2.4 1.8 3-.2.9 2.9 2.5 1.7-1 2.8 1 2.8-2.5 1.7-.9 2.9-3-.2L12 22l-2.4-1.8-3 .2-.9-2.9-2.5-1.7 1-2.8-1-2.8 2.5-1.7.9-2.9 3 .2z"/><path d="M8.5 12.5l2.5 2.5 4.5-5"/>'),
  restore: outline('<path d="M9 14 4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>'),
  'shield-check': outline('<path d="M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z"/><path d="M9 12l2 2 4-4"/>'),
  star: outline('<path d="M12 2.5l2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z"/>'),
  folder: outline('<path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>'),
  spam: outline('<path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z"/><path d="M12 9v4M12 17h.01"/>'),
} as const satisfies Record<string, AppIconEntry>;

export type AppIconName = keyof typeof appIconRegistry;
