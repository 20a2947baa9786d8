// The command palette's shared open state, its commands and how the typed text picks them.
import { ref } from 'vue';
import type { AppIconName } from '@/ui/icons/registry';
import { t } from '@/i18n';

// ---- shared state: one palette for the page ----

const isOpen = ref(false);
const initialQuery = ref('');

export function useCommandPalette() {
  return {
    isOpen,
    initialQuery,
    open(query?: string) {
      initialQuery.value = query ?? '';
      isOpen.value = true;
    },
    close() {
      isOpen.value = false;
      initialQuery.value = '';
    },
    toggle() {
      if (isOpen.value) {
        isOpen.value = false;
        initialQuery.value = '';
      } else {
        initialQuery.value = '';
        isOpen.value = true;
      }
    },
  };
}

/** Ctrl+K or Cmd+K, either letter case, from anywhere on the page. */
export function isPaletteChord(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>): boolean {
  return (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k';
}

// ---- commands ----

export interface PaletteCommand {
  id: string;
  label: string;
  sublabel?: string;
  icon: AppIconName;
  kbd?: string[];
  keywords?: string;
  run: () => void | Promise<void>;
}

export const paletteFolders = [
  ['inbox', 'Inbox'],
  ['sent', 'Sent'],
  ['drafts', 'Drafts'],
  ['snoozed', 'Snoozed'],
  ['archive', 'Archive'],
  ['trash', 'Trash'],
  ['spam', 'Spam'],
  ['starred', 'Starred'],
  ['important', 'Important'],
  ['scheduled', 'Scheduled'],
] as const;

export const paletteSettingsSections = [
  ['profile', 'Profile'],
  ['signatures', 'Signatures'],
  ['lookfeel', 'Look & Feel'],
  ['composing', 'Composing'],
  ['inbox', 'Inbox Behavior'],
  ['labels', 'Labels and Folders'],
  ['rules', 'Rules'],
  ['forwarding', 'Forwarding'],
  ['keyboard', 'Keyboard'],
  ['data', 'Data'],
  ['advanced', 'Advanced'],
] as const;

/** Entries of the folder list that the service keeps as labels. */
const LABEL_VIEWS = new Set<string>(['important']);

const FOLDER_ICONS: Record<string, AppIconName> = {
  inbox: 'inbox',
  sent: 'mail-open',
  drafts: 'label',
  snoozed: 'snooze',
  archive: 'archive',
  trash: 'trash',
  spam: 'spam',
  starred: 'star',
  important: 'check-all',
  scheduled: 'snooze',
};

function nextOf(cycle: readonly string[], value: unknown): string {
  const index = cycle.indexOf(typeof value === 'string' ? value : '');
  return cycle[(Math.max(index, 0) + 1) % cycle.length];
}

/** none → right → below → none; anything else counts as none. */
export const nextReadingPane = (value: unknown) => nextOf(['none', 'right', 'below'], value);
/** default → comfortable → compact → default; anything else counts as default. */
export const nextDensity = (value: unknown) => nextOf(['default', 'comfortable', 'compact'], value);

export interface PaletteAccount {
  email: string;
  name?: string;
}

/** What the commands read and do; the palette component supplies it. */
export interface PaletteContext {
  labels: readonly { slug: string; displayName: string }[];
  accounts: readonly PaletteAccount[];
  activeEmail: string | null;
  settings: { readingPane?: unknown; density?: unknown; conversationView?: unknown };
  compose(): void;
  emit: {
    goFolder(slug: string): void;
    goLabel(slug: string): void;
    refresh(): void;
    toggleSplitView(): void;
    toggleDensity(): void;
    toggleConversationView(): void;
    openKeyboardHelp(): void;
    search(query: string): void;
  };
  /** Settles once the address shows the query (or the navigation failed). */
  navigate(query: Record<string, string>): void | Promise<void>;
  saveSetting(patch: Record<string, unknown>): void;
  switchAccount(email: string): boolean;
  reload(): void;
  signOut(email: string): Promise<void>;
  toLogin(): void;
}

const sameAddress = (a: string, b: string | null) => a.toLowerCase() === (b ?? '').toLowerCase();

export function paletteCommands(ctx: PaletteContext): PaletteCommand[] {
  const commands: PaletteCommand[] = [
    { id: 'compose', label: t('palette.compose'), icon: 'plus', kbd: ['c'], keywords: 'new write mail', run: () => ctx.compose() },
  ];
  for (const [slug] of paletteFolders) {
    commands.push({
      id: `go-${slug}`,
      label: t('palette.goTo', { name: t(`folders.${slug}`) }),
      icon: FOLDER_ICONS[slug] ?? 'folder',
      keywords: `navigate open folder ${slug}`,
      run: () => {
        // Importance is the label "important", not a folder the service has.
        if (LABEL_VIEWS.has(slug)) {
          ctx.emit.goLabel(slug);
          ctx.navigate({ label: slug });
          return;
        }
        ctx.emit.goFolder(slug);
        ctx.navigate({ folder: slug });
      },
    });
  }
  for (const label of ctx.labels) {
    commands.push({
      id: `go-label-${label.slug}`,
      label: t('palette.goToLabel', { name: label.displayName }),
      icon: 'label',
      keywords: `label ${label.slug}`,
      run: () => {
        ctx.emit.goLabel(label.slug);
        ctx.navigate({ label: label.slug });
      },
    });
  }
  for (const [key] of paletteSettingsSections) {
    commands.push({
      id: `settings-${key}`,
      label: t('palette.settingsSection', { name: t(`palette.section.${key}`) }),
      icon: 'settings',
      keywords: `preferences options ${key}`,
      run: () => ctx.navigate({ tool: 'settings', settingsSection: key }),
    });
  }
  commands.push(
    { id: 'refresh', label: t('palette.refresh'), icon: 'refresh', keywords: 'reload sync', run: () => ctx.emit.refresh() },
    {
      id: 'toggle-split',
      label: t('palette.toggleSplit'),
      icon: 'grid',
      keywords: 'reading pane layout',
      run: () => {
        ctx.saveSetting({ readingPane: nextReadingPane(ctx.settings.readingPane) });
        ctx.emit.toggleSplitView();
      },
    },
    {
      id: 'toggle-density',
      label: t('palette.toggleDensity'),
      icon: 'tune',
      keywords: 'compact comfortable',
      run: () => {
        ctx.saveSetting({ density: nextDensity(ctx.settings.density) });
        ctx.emit.toggleDensity();
      },
    },
    {
      id: 'toggle-conversation',
      label: t('palette.toggleConversation'),
      icon: 'mail-unread',
      keywords: 'threading group',
      run: () => {
        ctx.saveSetting({ conversationView: !ctx.settings.conversationView });
        ctx.emit.toggleConversationView();
      },
    },
    { id: 'open-keyboard-help', label: t('palette.keyboardHelp'), icon: 'grid', kbd: ['?'], keywords: 'shortcuts cheat sheet', run: () => ctx.emit.openKeyboardHelp() },
  );
  for (const account of ctx.accounts) {
    if (sameAddress(account.email, ctx.activeEmail)) continue;
    commands.push({
      id: `switch-${account.email}`,
      label: t('palette.switchTo', { name: account.name || account.email }),
      sublabel: account.email,
      icon: 'contacts',
      keywords: `account ${account.email}`,
      run: () => {
        if (ctx.switchAccount(account.email)) ctx.reload();
      },
    });
  }
  const active = ctx.activeEmail;
  if (active) {
    commands.push({
      id: 'sign-out',
      label: t('palette.signOut'),
      sublabel: active,
      icon: 'back',
      keywords: 'logout exit',
      run: async () => {
        await ctx.signOut(active);
        ctx.toLogin();
      },
    });
  }
  return commands;
}

// ---- matching ----

function isSubsequence(needle: string, haystack: string): boolean {
  let at = 0;
  for (const char of haystack) {
    if (char === needle[at]) at += 1;
    if (at === needle.length) return true;
  }
  return at === needle.length;
}

/** Empty matches all; else the text contains the query, or holds its characters in order. */
export function matchesCommandQuery(command: Pick<PaletteCommand, 'label' | 'sublabel' | 'keywords'>, rawQuery: string): boolean {
  const query = rawQuery.trim().toLowerCase();
  if (!query) return true;
  const text = `${command.label} ${command.sublabel ?? ''} ${command.keywords ?? ''}`.toLowerCase();
  return text.includes(query) || isSubsequence(query, text);
}

/** The matching commands in list order, and a search for the text last. */
export function filterPaletteCommands(
  commands: readonly PaletteCommand[],
  rawQuery: string,
  search: (query: string) => void,
): PaletteCommand[] {
  const query = rawQuery.trim();
  const shown = commands.filter((command) => matchesCommandQuery(command, query));
  if (query) {
    shown.push({ id: 'search-mail', label: t('palette.searchMail', { query }), icon: 'search', kbd: ['/'], run: () => search(query) });
  }
  return shown;
}

/** Arrow keys wrap around the list. */
export function moveHighlight(index: number, step: 1 | -1, count: number): number {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}
