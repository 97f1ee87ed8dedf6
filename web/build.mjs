// Bundles the page into one HTML file with its script and style inline,
// so that nothing is fetched from the network when it loads.
// node build.mjs OUTPUT.html
import { build } from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const output = process.argv[2];
if (!output) throw new Error('usage: node build.mjs OUTPUT.html');

const result = await build({
  entryPoints: [join(here, 'page', 'page.js')],
  bundle: true,
  minify: true,
  write: false,
  format: 'iife',
  target: 'es2020',
  outdir: 'bundle',
  legalComments: 'eof',
  logLevel: 'warning',
});
const textOf = (extension) =>
  result.outputFiles
    .filter((file) => file.path.endsWith(extension))
    .map((file) => file.text)
    .join('\n');
// A closing script tag inside the bundle would end the inline script early.
const script = textOf('.js').replaceAll('</script', '<\\/script');
const style = textOf('.css');
const page = readFileSync(join(here, 'page', 'page.html'), 'utf8')
  .replace('/*QX-STYLE*/', () => style)
  .replace('/*QX-SCRIPT*/', () => script);
writeFileSync(output, page);
