export {
  parseSearchQuery,
  buildSearchQuery,
  quoteSearchValue,
  formatSearchDate,
  searchTokenPattern,
  searchDateWithinOptions,
  defaultAdvancedSearchForm,
  advancedFormFromQuery,
  removeSearchToken,
  type SearchToken,
  type AdvancedSearchForm,
} from './search-query';
export { default as SearchField } from './SearchField.vue';
export { default as SearchChips } from './SearchChips.vue';
export { default as AdvancedSearchModal } from './AdvancedSearchModal.vue';
