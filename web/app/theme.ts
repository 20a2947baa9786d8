// Colour theme: light, dark or following the system. Keeps the class "dark" on the root
// element, which every dark colour of the style sheet keys on. The host page's pre-paint
// script applies the same rule before the first frame; this store takes over once loaded.
import { computed, readonly, ref, watch, type ComputedRef, type Ref } from 'vue';
import { readKey, writeKey } from '@/data/storage';

export type ThemePreference = 'light' | 'dark' | 'system';

export const THEME_STORAGE_KEY = 'velmora.theme';
const THEME_PREFERENCES: readonly ThemePreference[] = ['light', 'dark', 'system'];
const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

const preference = ref<ThemePreference>('system');
const systemPrefersDark = ref(false);
const isDark = computed(() => preference.value === 'dark' || (preference.value === 'system' && systemPrefersDark.value));
let started = false;

function readPreference(): ThemePreference {
  const stored = readKey(THEME_STORAGE_KEY);
  return THEME_PREFERENCES.includes(stored as ThemePreference) ? (stored as ThemePreference) : 'system';
}

function darkSchemeQuery(): MediaQueryList | null {
  try {
    return typeof matchMedia === 'function' ? matchMedia(DARK_SCHEME_QUERY) : null;
  } catch {
    return null;
  }
}

function followSystemScheme(): void {
  const query = darkSchemeQuery();
  if (!query) return;
  systemPrefersDark.value = query.matches;
  const onChange = (event: MediaQueryListEvent) => {
    systemPrefersDark.value = event.matches;
  };
  // Older engines only know the listener form of the media query list.
  if (typeof query.addEventListener === 'function') query.addEventListener('change', onChange);
  else query.addListener?.(onChange);
}

function applyDarkClass(dark: boolean): void {
  if (typeof document === 'undefined') return;
  document.documentElement.classList.toggle('dark', dark);
}

/** Starts the store once per page: reads the preference, follows the system, applies the class. */
export function initTheme(): void {
  if (started) return;
  started = true;
  preference.value = readPreference();
  followSystemScheme();
  watch(isDark, applyDarkClass, { immediate: true, flush: 'sync' });
}

function setPreference(value: ThemePreference): void {
  if (!THEME_PREFERENCES.includes(value)) return;
  preference.value = value;
  writeKey(THEME_STORAGE_KEY, value);
}

export interface ThemeStore {
  preference: Readonly<Ref<ThemePreference>>;
  setPreference: (value: ThemePreference) => void;
  isDark: ComputedRef<boolean>;
  initTheme: () => void;
}

export function useTheme(): ThemeStore {
  initTheme();
  return { preference: readonly(preference), setPreference, isDark, initTheme };
}
