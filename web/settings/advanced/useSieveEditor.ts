// The raw Sieve script: loaded from the service, checked after every edit, saved on demand.
// A clock ticking every 15 s keeps the "last saved" text current while the section is shown.
// A script that could not be read is never saved: an empty editor would replace the stored one.
import { onBeforeUnmount, ref, watch } from 'vue';
import { mailApi } from '@/api';
import { useToast } from '@/ui/toast';
import { failureText } from '@/ui/toast/failure-text';
import { failureToasts, reportFailure } from '@/ui/toast/no-answer';
import { checkSieve, meansNoScript } from './sieve-checks';

export const SIEVE_CLOCK_MS = 15_000;

type Translate = (key: string, params?: Record<string, unknown>) => string;

export function useSieveEditor(mailboxId: () => string, t: Translate) {
  const toast = useToast();
  const toasts = failureToasts(toast);
  const scriptText = ref('');
  const scriptErrors = ref<string[]>([]);
  const lastSavedAt = ref<number | null>(null);
  const clock = ref(Date.now());
  const sieveBusy = ref(false);
  /** Why the script could not be read; empty once it (or the service's "no script") came in. */
  const loadError = ref('');

  const runChecks = () => {
    scriptErrors.value = checkSieve(scriptText.value, t);
  };
  watch(scriptText, runChecks);

  const timer = setInterval(() => {
    clock.value = Date.now();
  }, SIEVE_CLOCK_MS);
  onBeforeUnmount(() => clearInterval(timer));

  /** Answers whether the service's script (or its word that there is none) is in the editor now. */
  async function load(): Promise<boolean> {
    if (!mailboxId()) return false;
    sieveBusy.value = true;
    try {
      const reply = await mailApi.getSieveScript(mailboxId());
      scriptText.value = reply.script ?? '';
      runChecks();
      loadError.value = '';
      return true;
    } catch (error) {
      if (!meansNoScript(error)) {
        loadError.value = failureText(error, t('advancedView.failedLoadSieve'));
        return false;
      }
      scriptText.value = '';
      scriptErrors.value = [];
      loadError.value = '';
      return true;
    } finally {
      sieveBusy.value = false;
    }
  }

  async function resetToGenerated(): Promise<void> {
    if (await load()) toast.success(t('advancedView.sieveReloaded'), t('advancedView.sieveReloadedDetail'));
  }

  async function save(): Promise<void> {
    if (loadError.value) return;
    runChecks();
    if (scriptErrors.value.length > 0) {
      toast.error(t('advancedView.sieveInvalid'), scriptErrors.value[0]);
      return;
    }
    sieveBusy.value = true;
    try {
      await mailApi.updateSieveScript(mailboxId(), scriptText.value);
      const now = Date.now();
      lastSavedAt.value = now;
      clock.value = now;
      toast.success(t('advancedView.sieveScriptSaved'), t('advancedView.sieveScriptSavedDetail'));
    } catch (error) {
      reportFailure(toasts, t('advancedView.failedSaveSieve'), error, '');
    } finally {
      sieveBusy.value = false;
    }
  }

  return { scriptText, scriptErrors, lastSavedAt, clock, sieveBusy, loadError, load, resetToGenerated, save };
}
