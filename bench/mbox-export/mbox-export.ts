// A mailbox exported as mbox through the desktop window (the data section's "Download .mbox":
// the shell fetches the service's reply into Downloads, the page shows its progress) against
// the same bytes fetched straight from the service into a file; and an mbox imported through
// the window (the data section's "Choose .mbox / .eml file": the shell's chooser picks it, here
// answered by the stand-in desktop portal, and the shell posts it) against the same file posted
// straight to the service. Prints the medians, the ratios (target: at most 1.5 each) and how far
// the program's memory grew during each (bounded: it holds one buffer at a time, never the file).
// For comparison, cut-down runs in the same page show what an export made by the page itself
// would cost (the engine's fetch alone, and with the bridge writes), and what the page's own
// upload costs (the section's upload of a file the page holds, as before, and a bare request).
// The shell talks to the service on its compiled-in port, so the bench runs in a network
// namespace of its own. Needs the web build and the Debug tree (npm run build:web; build/test).
// The same file goes back in for the import, so it stays below the development service's upload
// cap (64 MiB): attachments of 40 MiB make an export of about 54 MiB.
// Run: npx tsx bench/mbox-export/mbox-export.ts   (MBOX_MIB=… sets the attachments' size, default 40;
//      ROUNDS=… the rounds, default 3; SMOKE=1: 4 MiB, one round, no target)
import { spawnSync } from 'node:child_process';
import { createWriteStream, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';
import { freePort, inspectPage, type PageInspector } from '../../e2e/app/webkit-devtools';
import { DEMO_MAILBOX, signInDesktop } from '../../e2e/archive/desktop-session';
import { createProfile, launchDesktop, residentBytes, shellExecutable, stopDesktop } from '../../e2e/harness/desktop';
import { portalChooser } from '../../e2e/harness/fake-portal';
import { DEMO_ACCOUNTS } from '../../tools/mail-service/src/fixture';
import { startService } from '../../tools/mail-service/src/service';

const SMOKE = process.env.SMOKE === '1';
const MIB = 1024 * 1024;
const TOTAL_MIB = SMOKE ? 4 : Number(process.env.MBOX_MIB ?? 40);
const ROUNDS = SMOKE ? 1 : Number(process.env.ROUNDS ?? 3);
const TARGET = 1.5;
// Attachments of this size until the total is reached (Base64 grows each by a third).
const ATTACHMENT_MIB = SMOKE ? 1 : 8;
const PORT = 8787;
const [DEMO] = DEMO_ACCOUNTS;

// The shell reaches the service on its compiled-in port: in a namespace of our own it is free.
if (!process.env.VELMORA_BENCH_NETNS) {
  const self = fileURLToPath(import.meta.url);
  const inner = spawnSync('unshare', ['-n', 'sh', '-c', 'ip link set lo up && exec npx tsx "$0"', self], {
    stdio: 'inherit',
    env: { ...process.env, VELMORA_BENCH_NETNS: '1' },
  });
  process.exit(inner.status ?? 1);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

async function signInOverApi(origin: string): Promise<string> {
  const reply = await fetch(`${origin}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: DEMO.email, password: DEMO.password }),
  });
  return ((await reply.json()) as { data: { token: string } }).data.token;
}

/** Milliseconds to fetch the export into a file, as a download manager would; answers the size too. */
async function directExport(url: string, token: string, file: string): Promise<{ ms: number; bytes: number }> {
  const started = performance.now();
  const reply = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
  if (!reply.ok || !reply.body) throw new Error(`direct export: ${reply.status}`);
  await pipeline(Readable.fromWeb(reply.body as never), createWriteStream(file));
  return { ms: performance.now() - started, bytes: statSync(file).size };
}

/** Milliseconds to post the file as the page's upload does (a form with the file, the folder and dedup). */
async function directImport(url: string, token: string, bytes: Uint8Array): Promise<number> {
  const form = new FormData();
  form.append('file', new Blob([bytes as BlobPart]), 'mailbox.mbox');
  // The page's own choices: folders from the file, messages already present skipped.
  form.append('folder', 'auto');
  form.append('dedup', '1');
  const started = performance.now();
  const reply = await fetch(url, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  const envelope = (await reply.json()) as { success?: boolean };
  if (!envelope.success) throw new Error(`direct import: ${reply.status}`);
  return performance.now() - started;
}

/** Runs `script` (an async function body) in the page and answers what it returns. */
async function inPage<T>(inspector: PageInspector, script: string, waitMs = 900_000): Promise<T> {
  await inspector.evaluate(`(window.__bench = undefined, (async () => { ${script} })().then((value) => (window.__bench = { value }), (error) => (window.__bench = { error: String(error) })), true)`);
  await inspector.waitFor('window.__bench !== undefined', waitMs);
  const outcome = await inspector.evaluate<{ value?: T; error?: string }>('window.__bench');
  if (outcome.error) throw new Error(outcome.error);
  return outcome.value as T;
}

/**
 * Clicks the section's export and waits for its outcome. The last export's note may still show
 * for its lifetime: it is marked first, so the note waited for is this export's own.
 */
async function exportFromScreen(inspector: PageInspector): Promise<void> {
  await inspector.evaluate(`(document.querySelector('[data-part="export-done"]')?.setAttribute('data-bench-seen', ''), document.querySelector('[data-action="export-mbox"]').click(), true)`);
  await inspector.waitFor(`document.querySelector('[data-part="export-done"]:not([data-bench-seen]), [data-part="export-error"]') !== null`, 900_000);
}

async function main(): Promise<void> {
  const service = await startService({ port: PORT, size: 12, quiet: true });
  const origin = service.origin;
  const control = (path: string, body: unknown) =>
    fetch(`${origin}/__control/${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  for (let added = 0; added * ATTACHMENT_MIB < TOTAL_MIB; added++) {
    await control('messages', { mailbox: DEMO.email, subject: `Sensor archive ${added}`, text: 'Attached.', attachmentBytes: ATTACHMENT_MIB * MIB });
  }
  const token = await signInOverApi(origin);
  const exportUrl = `${origin}/api/mail/mailboxes/${DEMO_MAILBOX}/export-mbox?folder=all`;
  const importUrl = `${origin}/api/mail/mailboxes/${DEMO_MAILBOX}/import-mbox`;

  const profile = createProfile();
  const downloads = join(profile.env.HOME, 'Downloads');
  mkdirSync(downloads);
  writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const directFile = join(profile.env.HOME, 'direct.mbox');
  const port = await freePort();
  // The shell's chooser asks the stand-in portal, which picks the file the bench names.
  const chooser = portalChooser(profile.env.HOME);
  const run = launchDesktop(shellExecutable('velmora-mail'), {
    ...chooser.launch,
    profile,
    env: { ...chooser.launch.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
  });
  let inspector: PageInspector | undefined;
  try {
    inspector = await inspectPage(port, 120_000);
    await signInDesktop(inspector);
    await inspector.evaluate(`(location.assign('/webmail?tool=settings&settingsSection=data'), true)`);
    await inspector.waitFor(`document.querySelector('[data-action="export-mbox"]') !== null`, 120_000);

    const pid = run.pid();
    // One small read: walking every process of the machine ten times a second held up this
    // process, and with it the service, during the desktop's runs only.
    const shellSize = () => residentBytes(pid);
    const direct: number[] = [];
    const desktop: number[] = [];
    const fetchOnly: number[] = [];
    const quiet: number[] = [];
    const still: number[] = [];
    let size = 0;
    let growth = 0;
    for (let round = 0; round < ROUNDS; round++) {
      const fetched = await directExport(exportUrl, token, directFile);
      direct.push(fetched.ms);
      size = fetched.bytes;

      for (const entry of readdirSync(downloads)) rmSync(join(downloads, entry));
      const before = shellSize();
      let peak = before;
      const sampler = setInterval(() => (peak = Math.max(peak, shellSize())), 100);
      const started = performance.now();
      await exportFromScreen(inspector);
      desktop.push(performance.now() - started);
      clearInterval(sampler);
      growth = Math.max(growth, peak - before);
      const error = await inspector.evaluate<string | null>(`document.querySelector('[data-part="export-error"]')?.textContent ?? null`);
      if (error) throw new Error(`the export failed: ${error}`);
      const saved = readdirSync(downloads);
      if (saved.length !== 1 || statSync(join(downloads, saved[0])).size !== size) throw new Error(`the export wrote ${saved.join(', ')}, not one file of ${size} bytes`);

      // Where the time goes: the same export with the screen's animations stopped, the engine's
      // fetch read to the end, then the same with the bridge writes.
      for (const entry of readdirSync(downloads)) rmSync(join(downloads, entry));
      await inspector.evaluate(`(document.head.insertAdjacentHTML('beforeend', '<style id="bench-still">*, *::before, *::after { animation: none !important; transition: none !important; }</style>'), true)`);
      const stillStarted = performance.now();
      await exportFromScreen(inspector);
      still.push(performance.now() - stillStarted);
      await inspector.evaluate(`(document.getElementById('bench-still').remove(), true)`);

      const fetchScript = `const token = localStorage.getItem('webmail_token');
        const started = performance.now();
        const reply = await fetch(${JSON.stringify(exportUrl)}, { headers: { Authorization: 'Bearer ' + token } });
        const reader = reply.body.getReader();
        for (;;) { const { done } = await reader.read(); if (done) break; }
        return performance.now() - started;`;
      fetchOnly.push(await inPage<number>(inspector, fetchScript));
      for (const entry of readdirSync(downloads)) rmSync(join(downloads, entry));
      const writeScript = `const token = localStorage.getItem('webmail_token');
        const bridge = window.ShellBridge;
        const path = ${JSON.stringify(join(downloads, 'quiet.mbox'))};
        const started = performance.now();
        const reply = await fetch(${JSON.stringify(exportUrl)}, { headers: { Authorization: 'Bearer ' + token } });
        const reader = reply.body.getReader();
        let parts = [], bytes = 0, first = true;
        const flush = async () => {
          const piece = new Uint8Array(bytes); let at = 0;
          for (const part of parts) { piece.set(part, at); at += part.byteLength; }
          parts = []; bytes = 0;
          await bridge.invoke('plugin:fs|write_text_file', piece, { headers: { path: encodeURIComponent(path), options: JSON.stringify({ append: true, createNew: first }) } });
          first = false;
        };
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          parts.push(value); bytes += value.byteLength;
          if (bytes >= 4 * 1024 * 1024) await flush();
        }
        await flush();
        return performance.now() - started;`;
      quiet.push(await inPage<number>(inspector, writeScript));
    }

    // The import: the direct file posted as the page posts a chosen file. One import first, not
    // timed, so that every timed one finds the same messages present and does the same work.
    const mbox = readFileSync(directFile);
    await directImport(importUrl, token, mbox);
    const directImports: number[] = [];
    const desktopImports: number[] = [];
    const pageImports: number[] = [];
    const bareImports: number[] = [];
    let importGrowth = 0;
    // Starts an import with `start` and answers its milliseconds, from the start until the
    // section shows the result (watched in the page, so the inspector's polling adds nothing).
    const timedImport = (setup: string, start: string) => `${setup}
        const card = document.querySelector('[data-part="import-emails"]');
        const result = () => card.querySelector('[data-part="import-result"]')?.textContent.trim() ?? '';
        let seenImporting = false;
        const finished = new Promise((done) => {
          const observer = new MutationObserver(() => {
            if (result() === 'Importing…') seenImporting = true;
            else if (seenImporting) { observer.disconnect(); done(); }
          });
          observer.observe(card, { subtree: true, childList: true, characterData: true });
        });
        const started = performance.now();
        ${start};
        await finished;
        const outcome = card.querySelector('[data-part="import-result"]');
        if (outcome.dataset.error === 'true' || !/^Imported \\d+ of \\d+/.test(result())) throw new Error('the import ended with: ' + result());
        return performance.now() - started;`;
    for (let round = 0; round < ROUNDS; round++) {
      directImports.push(await directImport(importUrl, token, mbox));

      // Through the window: the section's button, the shell's chooser, the shell's upload.
      chooser.pickNext(directFile);
      const before = shellSize();
      let peak = before;
      const sampler = setInterval(() => (peak = Math.max(peak, shellSize())), 100);
      try {
        desktopImports.push(await inPage<number>(inspector, timedImport('', `document.querySelector('[data-action="import-mbox"]').click()`)));
      } finally {
        clearInterval(sampler);
      }
      importGrowth = Math.max(importGrowth, peak - before);

      // The page's own upload, as the section made it before: the file read over the bridge into
      // the page (not timed), handed to the section's file input and posted by the engine.
      const setup = `const bytes = await window.ShellBridge.invoke('plugin:fs|read_file', { path: ${JSON.stringify(directFile)} });
        const file = new File([bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes)], 'mailbox.mbox', { type: 'application/mbox' });
        const input = document.querySelector('[data-part="mbox-file"]');
        const list = new DataTransfer(); list.items.add(file);
        input.files = list.files;`;
      pageImports.push(await inPage<number>(inspector, timedImport(setup, `input.dispatchEvent(new Event('change', { bubbles: true }))`)));
      // The engine's upload alone: the same form posted by a bare request, nothing on screen.
      const bareScript = `const bytes = await window.ShellBridge.invoke('plugin:fs|read_file', { path: ${JSON.stringify(directFile)} });
        const form = new FormData();
        form.append('file', new File([bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes)], 'mailbox.mbox'));
        form.append('folder', 'auto');
        form.append('dedup', '1');
        const started = performance.now();
        await new Promise((done, fail) => {
          const request = new XMLHttpRequest();
          request.open('POST', ${JSON.stringify(importUrl)});
          request.setRequestHeader('Authorization', 'Bearer ' + localStorage.getItem('webmail_token'));
          request.onload = () => (request.status === 200 ? done() : fail(new Error('bare upload: ' + request.status)));
          request.onerror = () => fail(new Error('bare upload failed'));
          request.send(form);
        });
        return performance.now() - started;`;
      bareImports.push(await inPage<number>(inspector, bareScript));
    }

    const exportRatio = median(desktop) / median(direct);
    const importRatio = median(desktopImports) / median(directImports);
    console.log(`mbox export of ${(size / MIB).toFixed(1)} MiB, ${ROUNDS} rounds (medians)`);
    console.log(`  straight from the service into a file:   ${seconds(median(direct))}`);
    console.log(`  through the desktop window to Downloads: ${seconds(median(desktop))}`);
    console.log(`    the same, animations stopped:         ${seconds(median(still))}`);
    console.log(`    the engine's fetch alone:             ${seconds(median(fetchOnly))}`);
    console.log(`    fetch and bridge writes, no screen:   ${seconds(median(quiet))}`);
    console.log(`  desktop / direct: ${exportRatio.toFixed(2)}${SMOKE ? '' : ` (target <= ${TARGET})`}`);
    // The engine's fetch is the floor of any export the page made itself; the shell's own fetch is not bound by it.
    console.log(`  desktop / the engine's fetch alone: ${(median(desktop) / median(fetchOnly)).toFixed(2)}`);
    console.log(`  the program's growth during the export: ${(growth / MIB).toFixed(1)} MiB`);
    console.log(`mbox import of the same file`);
    console.log(`  posted straight to the service:       ${seconds(median(directImports))}`);
    console.log(`  through the desktop window (shell):   ${seconds(median(desktopImports))}`);
    console.log(`    the page's own upload, as before:   ${seconds(median(pageImports))}`);
    console.log(`    the engine's upload alone:          ${seconds(median(bareImports))}`);
    console.log(`  desktop / direct: ${importRatio.toFixed(2)}${SMOKE ? '' : ` (target <= ${TARGET})`}`);
    console.log(`  the page's own upload / direct: ${(median(pageImports) / median(directImports)).toFixed(2)}`);
    console.log(`  the program's growth during the import: ${(importGrowth / MIB).toFixed(1)} MiB`);
    if (!SMOKE) process.exitCode = exportRatio <= TARGET && importRatio <= TARGET ? 0 : 1;
  } finally {
    inspector?.close();
    await stopDesktop(run);
    profile.remove();
    await service.close();
  }
}

await main();
