// The raw Sieve script: loaded from the service, checked after every edit, saved on demand.
// A clock ticking every 15 s keeps the "last saved" text current while the section is shown.
import { onBeforeUnmount, ref, watch } from 'vue';
import { mailApi } from '@/api';
import { useToast } from '@/ui/toast';
import { failureText } from '@/ui/toast/failure-text';
import { checkSieve, meansNoScript } from './sieve-checks';

export const SIEVE_CLOCK_MS = 15_000;

type Translate = (key: string, params?: Record<string, unknown>) => string;

export function useSieveEditor(mailboxId: () => string, t: Translate) {
  const toast = useToast();
  const scriptText = ref('');
  const scriptErrors = ref<string[]>([]);
  const lastSavedAt = ref<number | null>(null);
  const clock = ref(Date.now());
  const sieveBusy = ref(false);

  const runChecks = () => {
    scriptErrors.value = checkSieve(scriptText.value, t);
  };
  watch(scriptText, runChecks);

  const timer = setInterval(() => {
    clock.value = Date.now();
  }, SIEVE_CLOCK_MS);
  onBeforeUnmount(() => clearInterval(timer));

  async function load(): Promise<void> {
    if (!mailboxId()) return;
    sieveBusy.value = true;
    try {
      const reply = await mailApi.getSieveScript(mailboxId());
      scriptText.value = reply.script ?? '';
      runChecks();
    } catch (error) {
      if (meansNoScript(error)) {
        scriptText.value = '';
        scriptErrors.value = [];
      } else {
        toast.error(t('advancedView.failedLoadSieve'), failureText(error, ''));
      }
    } finally {
      sieveBusy.value = false;
    }
  }

  async function resetToGenerated(): Promise<void> {
    await load();
    toast.success(t('advancedView.sieveReloaded'), t('advancedView.sieveReloadedDetail'));
  }

  async function save(): Promise<void> {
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
      toast.error(t('advancedView.failedSaveSieve'), failureText(error, ''));
    } finally {
      sieveBusy.value = false;
    }
  }

  return { scriptText, scriptErrors, lastSavedAt, clock, sieveBusy, load, resetToGenerated, save };
}
