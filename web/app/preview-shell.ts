// The web build's preview choice: look at the client as the web app, as a phone, or as the
// desktop app with its last chosen desktop layout. A design aid; the desktop shell never shows it.
import { ref, type Ref } from 'vue';
import { useDesktopLayout, desktopLayouts, type DesktopLayout } from './layout';
import { readKey, writeKey } from '@/data/storage';

export type PreviewShell = 'web' | 'mobile' | 'desktop';

export const PREVIEW_SHELL_KEY = 'velmora.previewShell';
export const PREVIEW_LAST_DESKTOP_KEY = 'velmora.previewShell.lastDesktop';
const PREVIEW_SHELLS: readonly PreviewShell[] = ['web', 'mobile', 'desktop'];

function rememberedDesktopLayout(): DesktopLayout {
  const stored = readKey(PREVIEW_LAST_DESKTOP_KEY) as DesktopLayout | null;
  return stored && desktopLayouts.includes(stored) && stored !== 'standard' ? stored : 'native';
}

export function usePreviewShell(): { shell: Ref<PreviewShell>; choose: (choice: PreviewShell) => void } {
  const { layout, setLayout } = useDesktopLayout();
  const stored = readKey(PREVIEW_SHELL_KEY) as PreviewShell | null;
  const shell = ref<PreviewShell>(
    stored && PREVIEW_SHELLS.includes(stored) ? stored : layout.value === 'standard' ? 'web' : 'desktop',
  );

  function choose(choice: PreviewShell): void {
    shell.value = choice;
    writeKey(PREVIEW_SHELL_KEY, choice);
    if (choice === 'web') {
      if (layout.value !== 'standard') writeKey(PREVIEW_LAST_DESKTOP_KEY, layout.value);
      setLayout('standard');
    } else if (choice === 'desktop') {
      setLayout(rememberedDesktopLayout());
    }
  }

  return { shell, choose };
}

/** The address shown in the phone frame: the same page, asked to render as a phone. */
export function phonePreviewAddress(currentHref: string): string {
  const url = new URL(currentHref);
  url.searchParams.set('shell', 'phone');
  return url.toString();
}
