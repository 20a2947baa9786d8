// Every object URL the view makes, so none outlives the conversation it was made for.
export interface BlobUrls {
  create(blob: Blob): string;
  release(url: string): void;
  releaseAll(): void;
  readonly size: number;
}

export function createBlobUrls(): BlobUrls {
  const made = new Set<string>();
  return {
    create(blob) {
      const url = URL.createObjectURL(blob);
      made.add(url);
      return url;
    },
    release(url) {
      if (made.delete(url)) URL.revokeObjectURL(url);
    },
    releaseAll() {
      for (const url of made) URL.revokeObjectURL(url);
      made.clear();
    },
    get size() {
      return made.size;
    },
  };
}
