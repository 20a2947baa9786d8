// The one policy for HTML that the client inserts itself (signatures, templates, previews).
// Message bodies are rendered by the reader with a stricter instance of their own.
import DOMPurify, { type Config } from 'dompurify';

const POLICY: Config = {
  FORBID_TAGS: ['script', 'style', 'iframe', 'object', 'embed', 'form'],
  FORBID_ATTR: ['srcdoc'],
  ALLOW_DATA_ATTR: false,
};

let purifier: ReturnType<typeof DOMPurify> | null = null;

function instance(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  // An instance of our own, so this hook never touches other users of DOMPurify.
  const created = DOMPurify(window);
  created.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName === 'A' && node.hasAttribute('href')) {
      node.setAttribute('rel', 'noopener noreferrer nofollow');
    }
  });
  purifier = created;
  return created;
}

export function sanitizeHtml(html: string | null | undefined): string {
  if (!html) return '';
  return instance().sanitize(html, { ...POLICY, RETURN_TRUSTED_TYPE: false }) as string;
}
