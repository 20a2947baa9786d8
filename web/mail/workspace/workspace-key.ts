// The token the mail page hands its workspace state down under: the layout, its sidebars and
// anything else below the page read the one state the page owns.
import { inject, type InjectionKey } from 'vue';
import type { WorkspaceState } from './workspace-state';

export const workspaceKey: InjectionKey<WorkspaceState> = Symbol('velmora.workspace');

/** The workspace state of the page above; a component placed outside such a page fails at once. */
export function injectWorkspace(): WorkspaceState {
  const state = inject(workspaceKey, null);
  if (!state) throw new Error('No workspace state to show: place this component inside a page that calls useWorkspaceState().');
  return state;
}
