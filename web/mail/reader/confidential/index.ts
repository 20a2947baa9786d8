export { default as ConfidentialViewer } from './ConfidentialViewer.vue';
export {
  confidentialFrameDocument,
  formatExpiry,
  useConfidentialViewer,
  type ConfidentialFetch,
  type ConfidentialViewerMessage,
} from './confidential-viewer';
