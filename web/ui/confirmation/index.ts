export {
  useConfirmation,
  type Confirmation,
  type ConfirmationOptions,
  type ConfirmationType,
  type ConfirmationApi,
} from './useConfirmation';
export { default as confirmation } from './ConfirmationDialogs.vue';
