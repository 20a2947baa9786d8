// Shared by the compose window's tests: a stand-in for the editor, a window's props with every
// default, and a host that runs a composable inside a mounted component, collecting what it emits.
import { defineComponent, h, reactive } from 'vue';
import { mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import type { ComposeWindowEmit, ComposeWindowProps } from './compose-window-props';

/** A window opened on a written message to Mira, its props changeable as the root would. */
export function windowValues(overrides: Partial<ComposeWindowProps> = {}): Required<ComposeWindowProps> {
  return reactive({
    from: 'dana@velmora.test',
    signature: '',
    signatureMode: 'manual',
    initialTo: ['mira@northwind.example'],
    initialCc: [],
    initialBcc: [],
    initialSubject: 'Plans',
    initialBody: '<p>Hi</p>',
    minimized: false,
    maximized: false,
    rightOffset: 24,
    mailboxId: 'mb1',
    identityId: '',
    initialDraftId: '',
    sendResetNonce: 0,
    initialAttachments: [],
    pendingUploads: [],
    requestReadReceipt: false,
    plainText: false,
    unsaved: false,
    savedRevision: 0,
    messageId: '<w1@velmora.test>',
    sendCheck: null,
    savedState: '',
    ...overrides,
  });
}

// The rich-text editor needs a real layout engine; a text area stands in for its HTML.
export const EditorStub = defineComponent({
  props: { modelValue: { type: String, default: '' }, placeholder: { type: String, default: '' } },
  emits: ['update:modelValue'],
  setup(props, { emit }) {
    return () => h('textarea', { class: 'editor-stub', value: props.modelValue, onInput: (e: Event) => emit('update:modelValue', (e.target as HTMLTextAreaElement).value) });
  },
});

const mounted = new Set<VueWrapper>();

/** Closes every window `runInWindow` opened and that a test did not close itself. */
export function closeWindows(): void {
  for (const wrapper of mounted) wrapper.unmount();
  mounted.clear();
}

/** Runs `use` in a mounted component; `events(name)` lists the arguments of each such event. */
export function runInWindow<T>(use: (emit: ComposeWindowEmit) => T): { result: T; close: () => void; events: (name: string) => unknown[][] } {
  const emitted: Array<[string, unknown[]]> = [];
  const emit = ((event: string, ...args: unknown[]) => emitted.push([event, args])) as ComposeWindowEmit;
  let result!: T;
  const Host = {
    setup() {
      result = use(emit);
      return () => h('div');
    },
  };
  const wrapper = mount(Host, { global: { plugins: [i18n] } });
  mounted.add(wrapper);
  const close = () => {
    if (mounted.delete(wrapper)) wrapper.unmount();
  };
  const events = (name: string) => emitted.filter(([event]) => event === name).map(([, args]) => args);
  return { result, close, events };
}
