// The shell's file chooser answered by the stand-in desktop portal (velmora-fake-portal): GTK
// asks the portal instead of drawing its dialog, and the test says what the user picks.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { shellExecutable, type LaunchOptions } from './desktop';

export interface PortalChooser {
  /** What to add to launchDesktop's options. */
  launch: Omit<LaunchOptions, 'profile'>;
  /** The file the user picks in the next chooser; null closes it without a pick. */
  pickNext(path: string | null): void;
}

export function portalChooser(home: string): PortalChooser {
  const pickFile = join(home, 'portal-pick.txt');
  writeFileSync(pickFile, '');
  return {
    launch: {
      env: { GTK_USE_PORTAL: '1', VELMORA_FAKE_PORTAL_PICK: pickFile },
      sessionHelper: shellExecutable('velmora-fake-portal'),
      sessionHelperBusName: 'org.freedesktop.portal.Desktop',
    },
    pickNext: (path) => writeFileSync(pickFile, path ?? ''),
  };
}
