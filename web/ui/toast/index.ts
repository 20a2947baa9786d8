export { useToast, type Toast, type ToastType, type ToastAction, type ToastApi } from './useToast';
export { default as toaster } from './Toaster.vue';
