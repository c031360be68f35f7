// End-to-end check of a published gallery in a real browser.
//
// Publishes the sample (examples/build-sample.sh) with the command-line tool
// into a temporary folder, then walks through the site in headless Chromium
// the way a visitor would: gallery page, a thumbnail, the slide page's three
// navigation links, the all-images page. What the pages should link to is
// taken from the document itself (`lumigrove-cli show`), not from this file.
//
// Usage: node tests/e2e/gallery.test.mjs CLI
//   CLI may also come from LUMIGROVE_CLI. CHROMIUM overrides /usr/bin/chromium.
//   LUMIGROVE_E2E_KEEP=1 keeps the temporary folder (site and screenshots).
// Exit status: 0 all checks passed, 1 a check failed, 2 usage,
// 77 the browser or playwright-core is missing (skipped; on CI, with CI=true,
// that is a failure: 1).

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// On CI the installer has run, so a missing browser is a failure, not a skip.
const SKIP = process.env.CI === 'true' ? 1 : 77;
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');

const cliArg = process.argv[2] || process.env.LUMIGROVE_CLI;
if (!cliArg) {
  console.error('usage: node gallery.test.mjs CLI   (or set LUMIGROVE_CLI)');
  process.exit(2);
}
const cli = path.resolve(cliArg);
if (!fs.existsSync(cli)) {
  console.error(`e2e: the command-line tool is not there: ${cli}`);
  process.exit(1);
}

const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(chromiumPath)) {
  console.log(`e2e: SKIPPED, no Chromium at ${chromiumPath} (tests/e2e/install.sh installs it)`);
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.log('e2e: SKIPPED, playwright-core is not installed (run `npm ci` in tests/e2e, or tests/e2e/install.sh)');
  process.exit(SKIP);
}

// ------------------------------------------------------------------ checks

let failures = 0;
function check(what, ok, detail = '') {
  if (ok) {
    console.log(`  ok    ${what}`);
  } else {
    failures += 1;
    console.log(`  FAIL  ${what}${detail ? `\n        ${detail}` : ''}`);
  }
  return ok;
}
function section(title) {
  console.log(`\n${title}`);
}

const sameUrl = (a, b) => new URL(a).href === new URL(b).href;
const fileUrl = (p) => pathToFileURL(p).href;
// A picture's slide page sits beside it, the extension replaced by "html".
const slidePageOf = (picture) => picture.replace(/\.[^./]*$/, '') + '.html';
const thumbnailOf = (picture) => path.join(path.dirname(picture), 'tn_' + path.basename(picture));
// Captions are markup; the browser shows them decoded and with collapsed spaces.
const shownText = (markup) =>
  markup.replace(/<[^>]*>/g, '').replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"').replace(/\s+/g, ' ').trim();

// Every image in the page (or under a selector), whether it finished loading.
async function imageStates(page, selector) {
  return page.$$eval(selector, (images) =>
    images.map((img) => ({ src: img.src, loaded: img.complete && img.naturalWidth > 0, width: img.naturalWidth })));
}

function run(cmd, args, options = {}) {
  const result = spawnSync(cmd, args, { encoding: 'utf8', ...options });
  return { status: result.status, stdout: result.stdout || '', stderr: result.stderr || '', error: result.error };
}

// ------------------------------------------------------------------ publish

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumigrove-e2e-'));
const site = path.join(work, 'site');
const keep = process.env.LUMIGROVE_E2E_KEEP === '1';
let context;

// A hung browser must not hang CI: give up after a generous while.
const watchdog = setTimeout(() => {
  console.log('\nFAIL  e2e: gave up after 180 s');
  process.exit(1);
}, 180_000);
watchdog.unref();

try {
  section(`Publishing the sample into ${site}`);
  const built = run('bash', [path.join(repo, 'examples', 'build-sample.sh'), cli, site], { cwd: os.tmpdir() });
  if (built.stdout.trim()) console.log(built.stdout.trimEnd().replace(/^/gm, '        '));
  if (!check('examples/build-sample.sh published the sample', built.status === 0,
             `exit ${built.status}${built.error ? ` (${built.error.message})` : ''}: ${built.stderr.trim()}`)) {
    throw new Error('nothing to look at');
  }

  const shown = run(cli, ['show', path.join(site, 'sample.lgf')]);
  let doc;
  try {
    doc = JSON.parse(shown.stdout);
  } catch (e) {
    check('`show` prints the document as JSON', false, `exit ${shown.status}: ${e.message}\n${shown.stdout}${shown.stderr}`);
    throw new Error('no document');
  }
  const pictures = doc.pictures.map((p) => p.fileName);
  check('the sample document has at least three pictures', pictures.length >= 3, `it has ${pictures.length}`);
  check('the gallery page is the one the sample asked for',
        doc.htmlFile === path.join(site, 'index.html'), `htmlFile is ${doc.htmlFile}`);
  if (pictures.length < 3) throw new Error('too few pictures to walk through');

  // ---------------------------------------------------------------- browser
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 1280, height: 900 },
    timeout: 60_000,
  });
  context.setDefaultTimeout(15_000);
  const page = context.pages()[0] || (await context.newPage());
  const failedLoads = [];
  page.on('requestfailed', (request) => failedLoads.push(`${request.url()} (${request.failure()?.errorText})`));
  page.on('pageerror', (error) => failedLoads.push(`script error: ${error.message}`));

  // ---------------------------------------------------------------- gallery
  section('Gallery page');
  const galleryUrl = fileUrl(doc.htmlFile);
  await page.goto(galleryUrl, { waitUntil: 'load' });

  const rows = await page.$$eval('table.LumigroveGallery tr:not(.LumigroveGallery)', (trs) =>
    trs.map((tr) => {
      const link = tr.querySelector('td a');
      const img = link && link.querySelector('img');
      return {
        href: link ? link.href : null,
        src: img ? img.src : null,
        loaded: !!img && img.complete && img.naturalWidth > 0,
      };
    }));
  check(`one thumbnail row per picture (${pictures.length})`, rows.length === pictures.length, `found ${rows.length}`);
  const badRows = rows
    .map((row, i) => ({ ...row, picture: pictures[i] }))
    .filter((row) => !(row.picture && row.loaded && row.src && row.href
      && sameUrl(row.src, fileUrl(thumbnailOf(row.picture)))
      && sameUrl(row.href, fileUrl(slidePageOf(row.picture)))));
  check('every thumbnail loaded and links to its picture\'s slide page', badRows.length === 0,
        badRows.map((row) => JSON.stringify(row)).join('\n        '));

  // The browser defaults are a transparent body and a real table; the sample's
  // style sheet paints the page and turns the table into a grid of cards.
  const looks = await page.evaluate(() => {
    const body = getComputedStyle(document.body);
    const table = document.querySelector('table.LumigroveGallery');
    return {
      // A sheet that failed to load is still listed, and file:// pages may
      // not read its rules: the computed styles are what tell.
      sheets: [...document.styleSheets].map((s) => s.href).filter(Boolean),
      background: body.backgroundColor,
      font: body.fontFamily,
      tableDisplay: table ? getComputedStyle(table).display : null,
    };
  });
  check('the style sheet applies to the page',
        looks.background !== 'rgba(0, 0, 0, 0)' && looks.tableDisplay === 'block' && !/^"?Times/.test(looks.font),
        `body background ${looks.background}, font ${looks.font}, table display ${looks.tableDisplay}; `
          + `sheets ${looks.sheets.join(', ') || 'none'}`);

  const bigLink = await page.$$eval('a', (links) =>
    links.filter((a) => a.querySelector('p.LumigroveGalleryClickBig')).map((a) => a.href));
  check('the gallery links to the all-images page',
        bigLink.length === 1 && sameUrl(bigLink[0], fileUrl(doc.bigHtmlFile)), `links: ${bigLink.join(', ')}`);

  await page.screenshot({ path: path.join(work, 'gallery.png'), fullPage: true });

  // ------------------------------------------------------------ slide page
  section('Slide page of the second picture');
  const second = pictures[1];
  await Promise.all([
    page.waitForURL((url) => sameUrl(url.href, fileUrl(slidePageOf(second))), { waitUntil: 'load' }),
    page.locator('table.LumigroveGallery tr:not(.LumigroveGallery) td a').nth(1).click(),
  ]);
  check('clicking the second thumbnail opens its slide page', sameUrl(page.url(), fileUrl(slidePageOf(second))),
        `at ${page.url()}`);

  const big = await imageStates(page, 'p.LumigroveSlide img');
  check('the picture is shown and loaded',
        big.length === 1 && big[0].loaded && sameUrl(big[0].src, fileUrl(second)), JSON.stringify(big));
  const caption = doc.pictures[1].caption;
  if (caption) {
    const texts = await page.$$eval('p.LumigroveSlide', (ps) => ps.map((p) => p.textContent.replace(/\s+/g, ' ').trim()));
    check('the caption is shown', texts.includes(shownText(caption)), `paragraphs: ${JSON.stringify(texts)}`);
  }
  const icons = await imageStates(page, 'p.LumigroveSlideNavIcons img');
  check('the navigation icons loaded (two rows of previous, home, next)',
        icons.length === 6 && icons.every((icon) => icon.loaded), JSON.stringify(icons));
  const slideLooks = await page.evaluate(() => getComputedStyle(document.body).backgroundImage);
  check('the style sheet applies to the slide page', slideLooks !== 'none', `body background-image ${slideLooks}`);

  await page.screenshot({ path: path.join(work, 'slide.png') });

  const targets = [
    ['previous', 0, fileUrl(slidePageOf(pictures[0]))],
    ['home', 1, galleryUrl],
    ['next', 2, fileUrl(slidePageOf(pictures[2]))],
  ];
  for (const [name, index, expected] of targets) {
    const slideUrl = page.url();
    await Promise.all([
      page.waitForURL((url) => url.href !== slideUrl, { waitUntil: 'load' }),
      page.locator('p.LumigroveSlideNavIcons').first().locator('a').nth(index).click(),
    ]);
    check(`"${name}" leads to ${path.relative(site, fileURLToPath(expected))}`, sameUrl(page.url(), expected),
          `went to ${page.url()}`);
    await page.goBack({ waitUntil: 'load' });
  }

  // ------------------------------------------------------- all-images page
  section('All-images page');
  await page.goto(fileUrl(doc.bigHtmlFile), { waitUntil: 'load' });
  const all = await imageStates(page, 'p.LumigroveGalleryBig img');
  check(`every full-size picture is there and loaded (${pictures.length})`,
        all.length === pictures.length && all.every((img, i) => img.loaded && sameUrl(img.src, fileUrl(pictures[i]))),
        JSON.stringify(all.filter((img) => !img.loaded)) + ` (${all.length} images)`);
  const fits = await page.$$eval('p.LumigroveGalleryBig img', (images) =>
    images.every((img) => img.getBoundingClientRect().right <= document.documentElement.clientWidth));
  check('the full-size pictures fit the window width', fits);

  section('Loads');
  check('no file failed to load', failedLoads.length === 0, failedLoads.join('\n        '));
} catch (error) {
  failures += 1;
  console.log(`\nFAIL  e2e stopped: ${error.message}`);
} finally {
  if (context) await context.close().catch(() => {});
  // The browser profile is of no use afterwards; the site and screenshots are
  // kept on request or when something failed, to look at.
  fs.rmSync(path.join(work, 'profile'), { recursive: true, force: true });
  if (keep || failures > 0) {
    console.log(`\nSite and screenshots kept in ${work}`);
  } else {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

console.log(failures === 0 ? '\ne2e: all checks passed' : `\ne2e: ${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
