import { readonly, ref } from 'vue';

// One open select per page: opening one closes any other.
const openId = ref<string | null>(null);

export function newDropdownId(): string {
  let suffix = '';
  while (suffix.length < 9) suffix += Math.random().toString(36).slice(2);
  return `dropdown-${suffix.slice(0, 9)}`;
}

export function useDropdownRegistry() {
  return {
    openId: readonly(openId),
    openDropdown(id: string): void {
      openId.value = id;
    },
    closeDropdown(id: string): void {
      if (openId.value === id) openId.value = null;
    },
    isDropdownOpen(id: string): boolean {
      return openId.value === id;
    },
  };
}
