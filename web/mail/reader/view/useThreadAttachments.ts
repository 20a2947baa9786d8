// Thumbnails, inline images, downloads and the preview of one conversation's attachments.
// Each file is fetched once per conversation through the sync layer; every object URL is
// released when the conversation changes and when the view goes.
import { reactive, ref, shallowReactive } from 'vue';
import type { MailAttachment } from '@/data/offline';
import type { AttachmentDownload, AttachmentMeta } from '@/data/sync';
import { useToast } from '@/ui/toast';
import { failureText } from '@/ui/toast/failure-text';
import { createBlobUrls } from './blob-urls';
import { inlineImageParts, isImageAttachment, isPdfAttachment, normalizeContentId, type ListedAttachment } from './attachment-model';
import { saveBlob } from './save-blob';
import { t } from '@/i18n';

export type AttachmentFetcher = (blobId: string, meta: AttachmentMeta) => Promise<AttachmentDownload>;

export interface AttachmentPreviewState {
  attachment: ListedAttachment;
  url: string;
  kind: 'image' | 'pdf';
  loading: boolean;
  error: string;
}

const metaOf = (attachment: ListedAttachment): AttachmentMeta => ({
  messageId: attachment.messageId,
  filename: attachment.filename,
  contentType: attachment.contentType,
  size: attachment.size,
});

export function useThreadAttachments(fetchFile: () => AttachmentFetcher) {
  const toast = useToast();
  let urls = createBlobUrls();
  const thumbnails = shallowReactive(new Map<string, string>());
  /** Inline image URLs by message id, then normalised content id. */
  const inlineImages = shallowReactive(new Map<string, Map<string, string>>());
  const downloading = reactive(new Set<string>());
  const preview = ref<AttachmentPreviewState | null>(null);
  let seen = new Set<string>();
  /** Counts preview openings, so a slow fetch never fills a preview opened after it. */
  let previewTurn = 0;

  function reset(): void {
    urls.releaseAll();
    urls = createBlobUrls();
    thumbnails.clear();
    inlineImages.clear();
    seen = new Set();
    previewTurn++;
    preview.value = null;
  }

  /** Fetches image thumbnails not yet asked for; failures leave the icon. */
  function loadThumbnails(attachments: readonly ListedAttachment[]): void {
    for (const attachment of attachments) {
      const key = `thumb:${attachment.blobId}`;
      if (!isImageAttachment(attachment) || seen.has(key)) continue;
      seen.add(key);
      const generation = urls;
      fetchFile()(attachment.blobId, metaOf(attachment))
        .then((file) => {
          if (generation === urls) thumbnails.set(attachment.blobId, urls.create(file.blob));
        })
        .catch(() => undefined);
    }
  }

  /** Fetches the parts the HTML's "cid:" sources name, once per message and id. */
  function loadInlineImages(messageId: string, html: string | undefined, attachments: readonly MailAttachment[] | undefined): void {
    for (const part of inlineImageParts(html, attachments)) {
      const id = normalizeContentId(part.contentId);
      const key = `cid:${messageId}:${id}`;
      if (seen.has(key)) continue;
      seen.add(key);
      const generation = urls;
      fetchFile()(part.blobId, { messageId, filename: part.filename, contentType: part.contentType, size: part.size })
        .then((file) => {
          if (generation !== urls) return;
          const next = new Map(inlineImages.get(messageId) ?? []);
          next.set(id, urls.create(file.blob));
          inlineImages.set(messageId, next);
        })
        .catch(() => undefined);
    }
  }

  async function download(attachment: ListedAttachment): Promise<void> {
    if (downloading.has(attachment.blobId)) return;
    downloading.add(attachment.blobId);
    try {
      const file = await fetchFile()(attachment.blobId, metaOf(attachment));
      await saveBlob(file.blob, attachment.filename || 'attachment');
    } catch (failure) {
      toast.error(t('attachments.downloadFailed'), failureText(failure, t('attachments.downloadFailedHint')));
    } finally {
      downloading.delete(attachment.blobId);
    }
  }

  async function openPreview(attachment: ListedAttachment): Promise<void> {
    const kind = isImageAttachment(attachment) ? 'image' : 'pdf';
    const thumbnail = kind === 'image' ? thumbnails.get(attachment.blobId) : undefined;
    const state: AttachmentPreviewState = { attachment, kind, url: thumbnail ?? '', loading: !thumbnail, error: '' };
    preview.value = state;
    const turn = ++previewTurn;
    if (thumbnail) return;
    try {
      const file = await fetchFile()(attachment.blobId, metaOf(attachment));
      // A PDF is always handed over as a PDF, so a file of another kind under a .pdf name
      // can never be parsed as a page of this app.
      const blob = kind === 'pdf' ? new Blob([file.blob], { type: 'application/pdf' }) : file.blob;
      const url = urls.create(blob);
      if (turn !== previewTurn) {
        urls.release(url);
        return;
      }
      preview.value = { ...state, url, loading: false };
    } catch (failure) {
      if (turn === previewTurn) {
        preview.value = { ...state, loading: false, error: failureText(failure, t('attachments.previewFailed')) };
      }
    }
  }

  function closePreview(): void {
    previewTurn++;
    const current = preview.value;
    preview.value = null;
    if (current?.url && thumbnails.get(current.attachment.blobId) !== current.url) urls.release(current.url);
  }

  function open(attachment: ListedAttachment): void {
    if (isImageAttachment(attachment) || isPdfAttachment(attachment)) void openPreview(attachment);
    else void download(attachment);
  }

  return {
    thumbnails,
    inlineImages,
    downloading,
    preview,
    loadThumbnails,
    loadInlineImages,
    download,
    open,
    closePreview,
    reset,
    releaseAll: () => urls.releaseAll(),
  };
}
