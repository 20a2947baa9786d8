// Layout preference. The desktop shell always shows the "native" layout; a browser shows
// the stored one unless the page runs as (or previews) a phone. The root element carries
// it as data-layout, absent for "standard", and the style sheet keys its layout rules on it.
import { ref, readonly, type Ref } from 'vue';
import { isDesktopShell, isMobilePlatform } from './platform';
import { readKey, writeKey } from '@/data/storage';

export const desktopLayouts = ['standard', 'classic', 'modern', 'native'] as const;
export type DesktopLayout = (typeof desktopLayouts)[number];

export const DESKTOP_LAYOUT_STORAGE_KEY = 'velmora.desktopLayout';

function isPhonePreview(): boolean {
  if (typeof location === 'undefined') return false;
  return new URLSearchParams(location.search).get('shell') === 'phone';
}

function isLayoutAvailable(): boolean {
  return isDesktopShell() || (!isMobilePlatform() && !isPhonePreview());
}

function readStoredLayout(): DesktopLayout {
  const stored = readKey(DESKTOP_LAYOUT_STORAGE_KEY);
  return desktopLayouts.includes(stored as DesktopLayout) ? (stored as DesktopLayout) : 'standard';
}

function resolveLayout(): DesktopLayout {
  if (isDesktopShell()) return 'native';
  return isLayoutAvailable() ? readStoredLayout() : 'standard';
}

const layout = ref<DesktopLayout>(resolveLayout());

/** Works the layout out again and writes it to the root element. */
export function applyDesktopLayout(): DesktopLayout {
  layout.value = resolveLayout();
  if (typeof document !== 'undefined') {
    const root = document.documentElement;
    if (layout.value === 'standard') root.removeAttribute('data-layout');
    else root.setAttribute('data-layout', layout.value);
  }
  return layout.value;
}

function setLayout(value: DesktopLayout): void {
  if (!desktopLayouts.includes(value)) return;
  writeKey(DESKTOP_LAYOUT_STORAGE_KEY, value);
  applyDesktopLayout();
}

export interface DesktopLayoutStore {
  available: boolean;
  layout: Readonly<Ref<DesktopLayout>>;
  setLayout: (value: DesktopLayout) => void;
}

export function useDesktopLayout(): DesktopLayoutStore {
  return { available: isLayoutAvailable(), layout: readonly(layout), setLayout };
}

/** The layouts that the look-and-feel settings offer here. */
export function getSelectableDesktopLayouts(): DesktopLayout[] {
  if (isDesktopShell()) return ['native'];
  return isLayoutAvailable() ? ['standard', 'classic', 'modern'] : [];
}
