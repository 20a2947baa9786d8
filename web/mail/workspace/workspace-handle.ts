// What the page's helpers (folder loading, opening, actions) read and call of the workspace
// state: its reactive view, refs unwrapped, as `workspaceView` gives it.
import type { MailboxQuota } from '@/api';
import type { MailAttachment, MailMessage } from '@/data/offline';
import type { CustomFolder, MailFolder } from './folders';
import type { MailThread } from './grouping';
import type { WorkspaceTool } from './layout-state';

export interface WorkspaceHandle {
  activeFolder: string;
  activeTool: WorkspaceTool;
  messages: MailMessage[];
  folders: MailFolder[];
  customFolders: CustomFolder[];
  viewingThread: string | null;
  viewingThreadMessages: MailMessage[];
  searchQuery: string;
  selectedMessages: string[];
  /** The rows' messages: the active folder's, or the search results while searching. */
  filteredMessages: MailMessage[];
  threadingEnabled: boolean;
  threadedMessages: MailThread[];
  setMessages(list: MailMessage[], options?: { append?: boolean }): void;
  setCompanionMessages(list: MailMessage[]): void;
  findMessage(id: string): MailMessage | undefined;
  updateFolders(list: MailFolder[]): void;
  setCustomFolders(list: CustomFolder[]): void;
  adjustFolderUnread(slug: string, delta: number): number;
  /** Writes a change into the view's copies of a message so its row and the reader redraw. */
  updateMessage(id: string, patch: Partial<MailMessage>): void;
  updateMessageBody(id: string, html: string, text: string, attachments?: MailAttachment[]): void;
  renameMessage(oldId: string, newId: string): void;
  updateQuota(quota: MailboxQuota): void;
  openEmail(id: string): void;
  closeEmailView(): void;
  setSearchQuery(text: string): void;
  handleSelectFolder(slug: string): void;
  handleSelectTool(tool: WorkspaceTool): void;
  toggleStar(id: string): Promise<void>;
  setSelection(ids: readonly string[]): void;
  clearSelection(): void;
  blockSender(message: MailMessage): Promise<void>;
}
