// The command palette's commands that act on the page: a folder jump, composing and the
// settings sections.
import { ref } from 'vue';
import { useRoute } from 'vue-router';
import type { WorkspaceView } from './workspace-state';

/**
 * `compose` opens a compose window beside what is shown: an open conversation stays open, as it
 * does for the "c" shortcut.
 */
export function usePaletteCommands(view: WorkspaceView, canCompose: () => boolean, compose: () => void) {
  const route = useRoute();
  // The settings screen reads its section once, when it is created: a settings command of the
  // palette (run once the address shows its section) re-creates an open screen.
  const settingsScreenKey = ref(0);

  // The palette's folder jump keeps an open tool or conversation open; the layout asks for the load.
  function goToFolder(slug: string): void {
    view.jumpToFolder(slug);
  }

  function run(id: string): void {
    if (id === 'compose' && canCompose()) compose();
    else if (id.startsWith('settings-') && view.activeTool !== 'settings') view.handleSelectTool('settings');
    else if (id.startsWith('settings-') && route.query.settingsSection === id.slice('settings-'.length)) settingsScreenKey.value += 1;
  }

  return { settingsScreenKey, goToFolder, run };
}
