// Pure rules of the classic table's heads: grid tracks, which column a divider resizes,
// the width while dragging it, reordering and the sort a head click gives.
import {
  SUBJECT_MIN_WIDTH,
  clampColumnWidth,
  type ClassicColumn,
  type ClassicSort,
  type ClassicWidths,
} from './list-preferences';

export function classicGridTemplate(order: readonly ClassicColumn[], widths: ClassicWidths): string {
  const tracks = order.map((column) =>
    column === 'subject' ? `minmax(${SUBJECT_MIN_WIDTH}px, 1fr)` : `${widths[column]}px`,
  );
  return ['16px', ...tracks].join(' ');
}

/**
 * The rows' cells as flex items of the head's track widths: the subject takes the free width and
 * at least its minimum, the others their stored widths. A grid in every row cost each scroll
 * frame a grid layout per row entering the window; the head keeps its grid.
 */
export function classicCellStyles(widths: ClassicWidths): Record<ClassicColumn, string> {
  return {
    subject: `flex: 1 1 0%; min-width: ${SUBJECT_MIN_WIDTH}px`,
    correspondents: `flex: none; width: ${widths.correspondents}px`,
    date: `flex: none; width: ${widths.date}px`,
  };
}

export interface ResizeTarget {
  column: keyof ClassicWidths;
  /** -1 when the resized column sits right of the divider, +1 when it sits left of it. */
  sign: 1 | -1;
}

/** The divider at the left edge of head `index` (index ≥ 1) resizes a neighbour that is not the subject. */
export function resizeTargetFor(order: readonly ClassicColumn[], index: number): ResizeTarget | null {
  if (index < 1 || index >= order.length) return null;
  const right = order[index];
  if (right !== 'subject') return { column: right, sign: -1 };
  const left = order[index - 1];
  if (left !== 'subject') return { column: left, sign: 1 };
  return null;
}

export function resizedWidth(target: ResizeTarget, startWidth: number, startX: number, pointerX: number): number {
  return clampColumnWidth(target.column, startWidth + target.sign * (pointerX - startX));
}

/** Moves `dragged` to sit directly before `target`; the same column changes nothing. */
export function reorderColumns(
  order: readonly ClassicColumn[],
  dragged: ClassicColumn,
  target: ClassicColumn,
): ClassicColumn[] {
  if (dragged === target || !order.includes(dragged) || !order.includes(target)) return [...order];
  const rest = order.filter((column) => column !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

export function nextClassicSort(current: ClassicSort, column: ClassicColumn): ClassicSort {
  if (current.col === column) return { col: column, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { col: column, dir: column === 'date' ? 'desc' : 'asc' };
}
