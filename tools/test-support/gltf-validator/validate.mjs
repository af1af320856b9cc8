// Validates one binary glTF file with the Khronos validator and prints its report as JSON.
// Usage: node validate.mjs <file.glb> [<install folder>]
// The install folder (default build/tools/gltf-validator of this checkout) holds node_modules with the
// package pinned in package-lock.json, as scripts/install-gltf-validator.sh puts it there.
// Exit status: 0 when the report has no error; 1 when it has one, or when the file or the package could
// not be read (a message on standard error then).
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [file, folder = path.join(here, '..', '..', '..', 'build', 'tools', 'gltf-validator')] = process.argv.slice(2);

try {
  if (!file) throw new Error('usage: node validate.mjs <file.glb> [<install folder>]');
  const validator = createRequire(path.join(path.resolve(folder), 'package.json'))('gltf-validator');
  const bytes = new Uint8Array(await readFile(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    format: 'glb',
    maxIssues: 0,
    writeTimestamp: false,
    // Everything we write is embedded; a reference to an outside file is reported, never followed.
    externalResourceFunction: (uri) => Promise.reject(new Error(`external resource ${uri} is not read`)),
  });
  process.stdout.write(JSON.stringify(report, null, 2) + '\n');
  process.exitCode = report.issues.numErrors > 0 ? 1 : 0;
} catch (error) {
  process.stderr.write(`${error && error.message ? error.message : error}\n`);
  process.exitCode = 1;
}
