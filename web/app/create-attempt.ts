// A create the user asked for on a screen: its key, kept until the service confirms, and what
// the screen says when the answer was lost and the record may or may not have been made.
import { CreateKey } from '@/api/create-key';
import { ApiError } from '@/api/errors';
import { t } from '@/i18n';
import { useToast } from '@/ui/toast';
import { holdUnsavedWork } from './unsaved-work';

const UNCONFIRMED_TOAST_MS = 12_000;

/**
 * A key held by a screen. While an attempt is on its way or unconfirmed, the typed values are the
 * only copy of what the user asked for: the page is not rebuilt under them.
 */
export function useCreateKey(fixed?: string): CreateKey {
  const key = new CreateKey(fixed);
  holdUnsavedWork(() => key.unsettled);
  return key;
}

/** Keys of creates told apart by what they make (a folder's name, a blocked address). */
export function useCreateKeys(): (name: string) => CreateKey {
  const keys = new Map<string, CreateKey>();
  holdUnsavedWork(() => [...keys.values()].some((key) => key.unsettled));
  return (name) => {
    let key = keys.get(name);
    if (!key) keys.set(name, (key = new CreateKey()));
    return key;
  };
}

/**
 * The failure left it open whether the service made the record: the request layer saw no answer.
 * Anything else thrown came before the request or from the service's refusal.
 */
export function createUnconfirmed(failure: unknown): boolean {
  return failure instanceof ApiError && failure.outcome === 'unknown';
}

export type UnconfirmedCreate =
  | 'contact' | 'event' | 'invitation' | 'folder' | 'label' | 'rule' | 'rulesImport'
  | 'block' | 'remoteAccount' | 'maskedAlias' | 'delegate';

/** The card that says a create of this kind is unconfirmed, while it shows. */
const unconfirmedCards = new Map<UnconfirmedCreate, string>();

/** Says the outcome is not known (never "failed") and offers the retry, which resends the same key. */
export function reportUnconfirmedCreate(what: UnconfirmedCreate, retry?: () => unknown): void {
  dismissUnconfirmedCreate(what);
  const id = useToast().showToast(
    'warning',
    t('request.unconfirmed.title'),
    t(`request.unconfirmed.${what}`),
    UNCONFIRMED_TOAST_MS,
    true,
    retry ? { label: t('common.retry'), onClick: retry } : undefined,
  );
  unconfirmedCards.set(what, id);
}

/** A create of this kind was confirmed (by whichever retry): its "not confirmed" card goes. */
export function dismissUnconfirmedCreate(what: UnconfirmedCreate): void {
  const id = unconfirmedCards.get(what);
  if (id === undefined) return;
  unconfirmedCards.delete(what);
  useToast().hideToast(id);
}

/** The same, as a line inside a form (a dialog that covers the toasts). */
export function unconfirmedCreateText(what: UnconfirmedCreate): string {
  return t(`request.unconfirmed.${what}`);
}
