export { useToast, type Toast, type ToastType, type ToastAction, type ToastApi } from './useToast';
export { default as toaster } from './Toaster.vue';
export { failureText } from './failure-text';
export { useToastEdge, type ToastEdge } from './placement';
export { answeredNothing, reportFailure, type FailureToasts } from './no-answer';
