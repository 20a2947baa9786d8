// Dragging conversation rows to a folder. The transfer names every message of every dragged
// conversation, so the whole conversation moves; the pill counts conversations.
import type { Translate } from '@/i18n/format';

export const THREADS_TRANSFER_TYPE = 'application/x-velmora-threads';
export const COLUMN_TRANSFER_TYPE = 'application/x-velmora-column';

export function dragPillText(conversations: number, t: Translate): string {
  return conversations === 1 ? t('list.dragMoveOne') : t('list.dragMoveMany', { count: conversations });
}

export function writeThreadTransfer(transfer: DataTransfer, messageIds: readonly string[]): void {
  transfer.setData(THREADS_TRANSFER_TYPE, JSON.stringify(messageIds));
  transfer.setData('text/plain', messageIds.join(','));
  transfer.effectAllowed = 'move';
}

/** Builds the pill off screen, hands it to the transfer as its image and returns it for removal. */
export function attachDragPill(transfer: DataTransfer, conversations: number, t: Translate, doc: Document = document): HTMLElement {
  const pill = doc.createElement('div');
  pill.textContent = dragPillText(conversations, t);
  Object.assign(pill.style, {
    position: 'fixed',
    top: '-1000px',
    left: '-1000px',
    padding: '8px 14px',
    background: '#0391b7',
    color: '#ffffff',
    borderRadius: '9999px',
    font: '600 13px system-ui, -apple-system, "Segoe UI", sans-serif',
    boxShadow: '0 4px 14px rgba(3,145,183,0.35)',
    whiteSpace: 'nowrap',
    pointerEvents: 'none',
  } satisfies Partial<CSSStyleDeclaration>);
  doc.body.appendChild(pill);
  // Left edge 12 px right of the pointer, vertically centred on it.
  const height = pill.offsetHeight || 32;
  transfer.setDragImage?.(pill, -12, Math.round(height / 2));
  return pill;
}
