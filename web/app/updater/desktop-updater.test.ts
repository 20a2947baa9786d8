import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import { watch } from 'vue';
import { createDesktopUpdater, type DesktopUpdatePhase, type DesktopUpdater } from './desktop-updater';
import { fakeBridge, LINUX_UA, WINDOWS_UA, type FakeBridge } from './fake-bridge';

const RELEASE = { rid: 7, currentVersion: '1.0.0', version: '1.1.0', date: '2026-12-01', body: 'notes', rawJson: {} };
const BYTES_RID = 9;

type Outcome = 'no release' | 'release' | 'download fails' | 'install fails';

function bridgeFor(outcome: Outcome): FakeBridge {
  return fakeBridge({
    'plugin:updater|check': () => (outcome === 'no release' ? null : { ...RELEASE }),
    'plugin:updater|download': () => {
      if (outcome === 'download fails') throw 'connection reset';
      return BYTES_RID;
    },
    'plugin:updater|install': () => {
      if (outcome === 'install fails') throw 'the signature does not match';
      return null;
    },
    'plugin:process|restart': () => null,
  });
}

// Records every phase the state moves to, as it happens.
function recordPhases(updater: DesktopUpdater): DesktopUpdatePhase[] {
  const phases: DesktopUpdatePhase[] = [];
  watch(
    () => updater.state.phase,
    (phase) => phases.push(phase),
    { flush: 'sync' },
  );
  return phases;
}

function updaterOn(userAgent: string, bridge: FakeBridge, now = () => 1_000) {
  return createDesktopUpdater({ isDesktop: () => true, userAgent: () => userAgent, bridge, now });
}

afterEach(() => vi.restoreAllMocks());

describe('update check, download and install', () => {
  const CHECK = 'plugin:updater|check';
  const DOWNLOAD = 'plugin:updater|download';
  const INSTALL = 'plugin:updater|install';
  // [user agent, outcome, commands called, phases passed, ready, error]
  const table: [string, Outcome, string[], DesktopUpdatePhase[], boolean, string | null][] = [
    ['Linux', 'no release', [CHECK], ['checking', 'idle'], false, null],
    ['Windows', 'no release', [CHECK], ['checking', 'idle'], false, null],
    ['Linux', 'release', [CHECK, DOWNLOAD, INSTALL], ['checking', 'downloading', 'installing', 'ready'], true, null],
    ['Windows', 'release', [CHECK, DOWNLOAD], ['checking', 'downloading', 'ready'], true, null],
    ['Linux', 'download fails', [CHECK, DOWNLOAD], ['checking', 'downloading', 'error'], false, 'connection reset'],
    ['Windows', 'download fails', [CHECK, DOWNLOAD], ['checking', 'downloading', 'error'], false, 'connection reset'],
    ['Linux', 'install fails', [CHECK, DOWNLOAD, INSTALL], ['checking', 'downloading', 'installing', 'error'], false, 'the signature does not match'],
    // Windows installs only from the pill, so a failing install is not reached by a check.
    ['Windows', 'install fails', [CHECK, DOWNLOAD], ['checking', 'downloading', 'ready'], true, null],
  ];

  it.each(table)('%s, %s', async (ua, outcome, keys, phases, ready, error) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = bridgeFor(outcome);
    const updater = updaterOn(ua === 'Windows' ? WINDOWS_UA : LINUX_UA, bridge);
    const seen = recordPhases(updater);

    await updater.check();
    await flushPromises();

    expect(seen).toEqual(phases);
    expect(bridge.keys()).toEqual(keys);
    expect(updater.state).toMatchObject({ ready, error, downloading: false, installing: false, lastCheckedAt: 1_000 });
    expect(updater.state.available).toBe(outcome !== 'no release');
    expect(updater.state.version).toBe(outcome === 'no release' ? null : '1.1.0');
    const download = bridge.calls.find((call) => call.key === DOWNLOAD);
    if (download) expect(download.args).toEqual({ rid: RELEASE.rid, onEvent: '__CHANNEL__:1' });
    const install = bridge.calls.find((call) => call.key === INSTALL);
    if (install) expect(install.args).toEqual({ updateRid: RELEASE.rid, bytesRid: BYTES_RID });
  });

  it('shares one service call between two checks at the same moment', async () => {
    const bridge = bridgeFor('no release');
    const updater = updaterOn(LINUX_UA, bridge);
    const first = updater.check();
    expect(updater.check()).toBe(first);
    await first;
    expect(bridge.keys()).toEqual(['plugin:updater|check']);
    await updater.check();
    expect(bridge.keys()).toEqual(['plugin:updater|check', 'plugin:updater|check']);
  });

  it('does not download again when the same version is found after it finished', async () => {
    const bridge = bridgeFor('release');
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    await flushPromises();
    const phaseDuringCheck = updater.check();
    expect(updater.state.phase).toBe('ready');
    await phaseDuringCheck;
    await flushPromises();
    expect(bridge.keys().filter((key) => key === 'plugin:updater|download')).toHaveLength(1);
    expect(updater.state).toMatchObject({ phase: 'ready', ready: true });
  });

  it('does not start a second download while the same version still downloads', async () => {
    const bridge = bridgeFor('release');
    let finish: (rid: number) => void = () => {};
    bridge.answers.set('plugin:updater|download', () => new Promise((resolve) => (finish = resolve)));
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    // The check resolves while its download runs on.
    expect(updater.state).toMatchObject({ phase: 'downloading', downloading: true });
    await updater.check();
    expect(updater.state.phase).toBe('downloading');
    expect(bridge.keys().filter((key) => key === 'plugin:updater|download')).toHaveLength(1);
    finish(BYTES_RID);
    await flushPromises();
    expect(bridge.keys().filter((key) => key === 'plugin:updater|install')).toHaveLength(1);
    expect(updater.state.phase).toBe('ready');
  });

  it('a check of a version whose install failed installs it again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = bridgeFor('install fails');
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    await flushPromises();
    expect(updater.state.phase).toBe('error');
    bridge.answers.set('plugin:updater|install', () => null);
    await updater.check();
    await flushPromises();
    expect(bridge.keys().filter((key) => key === 'plugin:updater|download')).toHaveLength(1);
    expect(bridge.calls.filter((call) => call.key === 'plugin:updater|install').map((call) => call.args)).toEqual([
      { updateRid: RELEASE.rid, bytesRid: BYTES_RID },
      { updateRid: RELEASE.rid, bytesRid: BYTES_RID },
    ]);
    expect(updater.state).toMatchObject({ phase: 'ready', ready: true, error: null });
  });

  it('a newer release found during a download owns the state; the old download is not installed', async () => {
    const bridge = bridgeFor('release');
    const finishers: ((rid: number) => void)[] = [];
    bridge.answers.set('plugin:updater|download', () => new Promise((resolve) => finishers.push(resolve)));
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    bridge.answers.set('plugin:updater|check', () => ({ ...RELEASE, rid: 8, version: '1.2.0' }));
    await updater.check();
    finishers[0](BYTES_RID);
    await flushPromises();
    expect(bridge.keys()).not.toContain('plugin:updater|install');
    expect(updater.state).toMatchObject({ phase: 'downloading', version: '1.2.0', ready: false });
    finishers[1](10);
    await flushPromises();
    expect(bridge.calls.at(-1)).toEqual({ key: 'plugin:updater|install', args: { updateRid: 8, bytesRid: 10 } });
    expect(updater.state.phase).toBe('ready');
  });

  it('a failed check keeps lastCheckedAt and a later good check clears the error', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const bridge = bridgeFor('no release');
    bridge.answers.set('plugin:updater|check', () => {
      throw 'Could not fetch a valid release JSON from the remote';
    });
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    expect(updater.state).toMatchObject({ phase: 'error', lastCheckedAt: null });
    expect(updater.state.error).toBe('Could not fetch a valid release JSON from the remote');
    expect(warn).toHaveBeenCalledWith('[updater] check failed:', 'Could not fetch a valid release JSON from the remote');
    bridge.answers.set('plugin:updater|check', () => null);
    await updater.check();
    expect(updater.state).toMatchObject({ phase: 'idle', error: null, lastCheckedAt: 1_000 });
  });

  it('a check while ready keeps ready when nothing newer exists', async () => {
    const bridge = bridgeFor('release');
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    await flushPromises();
    bridge.answers.set('plugin:updater|check', () => null);
    await updater.check();
    expect(updater.state).toMatchObject({ phase: 'ready', ready: true, available: true });
  });

  it('does nothing outside the desktop shell', async () => {
    const bridge = bridgeFor('release');
    const updater = createDesktopUpdater({ isDesktop: () => false, userAgent: () => LINUX_UA, bridge, now: () => 0 });
    await updater.check();
    await updater.restart();
    expect(bridge.calls).toEqual([]);
    expect(updater.state.phase).toBe('idle');
  });
});

describe('restart', () => {
  it('on Windows installs with the kept bytes id, then restarts', async () => {
    const bridge = bridgeFor('release');
    const updater = updaterOn(WINDOWS_UA, bridge);
    await updater.check();
    await flushPromises();
    await updater.restart();
    expect(bridge.calls.slice(-2)).toEqual([
      { key: 'plugin:updater|install', args: { updateRid: RELEASE.rid, bytesRid: BYTES_RID } },
      { key: 'plugin:process|restart', args: {} },
    ]);
  });

  it('on Linux only restarts: the install already ran', async () => {
    const bridge = bridgeFor('release');
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    await flushPromises();
    await updater.restart();
    expect(bridge.keys().slice(-2)).toEqual(['plugin:updater|install', 'plugin:process|restart']);
    expect(bridge.keys().filter((key) => key === 'plugin:updater|install')).toHaveLength(1);
  });

  it('downloads first when the download had failed, and stops when it fails again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = bridgeFor('download fails');
    const updater = updaterOn(WINDOWS_UA, bridge);
    await updater.check();
    await flushPromises();
    await updater.restart();
    expect(bridge.keys()).toEqual(['plugin:updater|check', 'plugin:updater|download', 'plugin:updater|download']);
    expect(updater.state).toMatchObject({ phase: 'error', error: 'connection reset' });
    bridge.answers.set('plugin:updater|download', () => BYTES_RID);
    await updater.restart();
    expect(bridge.keys().slice(-3)).toEqual(['plugin:updater|download', 'plugin:updater|install', 'plugin:process|restart']);
  });

  it('a failing install keeps ready so the pill shows again', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = bridgeFor('install fails');
    const updater = updaterOn(WINDOWS_UA, bridge);
    await updater.check();
    await flushPromises();
    await updater.restart();
    expect(updater.state).toMatchObject({ phase: 'error', ready: true, installing: false, error: 'the signature does not match' });
    expect(error).toHaveBeenCalledWith('[updater] restart failed:', 'the signature does not match');
    expect(bridge.keys()).not.toContain('plugin:process|restart');
  });

  it('does nothing before a release was found', async () => {
    const bridge = bridgeFor('no release');
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.restart();
    expect(bridge.calls).toEqual([]);
  });
});


describe('a check while the install runs', () => {
  // The shell refuses a second install of the same download, as the real one does.
  function slowInstallBridge() {
    let finishInstall: () => void = () => {};
    let installed = false;
    const bridge = fakeBridge({
      'plugin:updater|check': () => ({ ...RELEASE }),
      'plugin:updater|download': () => BYTES_RID,
      'plugin:updater|install': () => {
        if (installed) throw 'This download was already installed';
        return new Promise<null>((resolve) => {
          finishInstall = () => {
            installed = true;
            resolve(null);
          };
        });
      },
      'plugin:process|restart': () => null,
    });
    return { bridge, finish: () => finishInstall() };
  }

  it.each([
    ['a second check', (updater: DesktopUpdater) => updater.check()],
    ['the restart control', (updater: DesktopUpdater) => updater.restart()],
  ])('%s joins the running install and the update ends ready', async (_name, act) => {
    const { bridge, finish } = slowInstallBridge();
    const updater = updaterOn(LINUX_UA, bridge);
    await updater.check();
    await flushPromises();
    expect(updater.state.phase).toBe('installing');

    const second = act(updater);
    await flushPromises();
    expect(updater.state.phase).toBe('installing');
    finish();
    await second;
    await flushPromises();

    expect(bridge.keys().filter((key) => key === 'plugin:updater|install')).toHaveLength(1);
    expect(updater.state).toMatchObject({ phase: 'ready', ready: true, error: null, installing: false });
  });
});
