// Resolves the build settings that both halves compile in.
// Input: $VELMORA_BUILD_SETTINGS or config/build-settings.json.
// Output: build/generated/build-settings.json, read by Vite and by CMake.
// An empty "updatePublicKey" means "use a signing key made for this build":
// a minisign key pair is generated once under build/generated/update-signing/.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const source = process.env.VELMORA_BUILD_SETTINGS
  ? resolve(process.env.VELMORA_BUILD_SETTINGS)
  : join(root, 'config', 'build-settings.json');
const outDir = join(root, 'build', 'generated');
const required = ['apiOrigin', 'makerDomain', 'cdnHost', 'fontStyleHost', 'fontFileHost'];

const settings = JSON.parse(readFileSync(source, 'utf8'));
for (const key of required) {
  if (typeof settings[key] !== 'string' || settings[key] === '') {
    throw new Error(`build settings ${source}: "${key}" must be a non-empty text`);
  }
}
new URL(settings.apiOrigin); // throws on a malformed origin

mkdirSync(outDir, { recursive: true });
if (!settings.updatePublicKey) {
  const keyDir = join(outDir, 'update-signing');
  const pub = join(keyDir, 'minisign.pub');
  const sec = join(keyDir, 'minisign.key');
  if (!existsSync(pub)) {
    mkdirSync(keyDir, { recursive: true });
    execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', sec], { stdio: 'ignore' });
  }
  // The shell expects the Base64 of the whole two-line public-key file.
  settings.updatePublicKey = Buffer.from(readFileSync(pub)).toString('base64');
  settings.updateSigningKeyFile = sec;
  settings.testSigningKey = true;
}

const out = join(outDir, 'build-settings.json');
const text = JSON.stringify(settings, null, 2) + '\n';
if (!existsSync(out) || readFileSync(out, 'utf8') !== text) writeFileSync(out, text);
console.log(out);
