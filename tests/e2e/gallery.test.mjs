// End-to-end check of a published gallery in a real browser.
//
// Publishes the sample (examples/build-sample.sh) with the command-line tool
// into a temporary folder, then walks through the site in headless Chromium
// the way a visitor would: gallery page, thumbnails, slide pages and their
// three navigation links, the all-images page, the title on every page. One
// picture's name has a space, a non-ASCII letter and a '#', so its links only
// work when encoded; the published files are also read from disk to see that
// every link in them is plain ASCII. Then the same site on a phone (390x844,
// device scale 3, touch): laid out at the phone's width and readable, and the
// slide pages' arrow keys. Every image names what it shows, and axe-core
// (injected into each kind of page) finds none without alternative text.
// The sample is also exported into a folder of its own, which is walked on
// both: every link stays inside it, every image loads and is named, and
// axe-core finds nothing against WCAG A and AA on its gallery, a slide page
// and its all-images page. Photos whose metadata holds markup (a script, an
// event handler, an attribute broken out of) are given captions from it and
// exported: every page shows the words as they are and runs none of them.
// What the pages should link to is taken from the document itself
// (`lumigrove-cli show`), not from this file.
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
let axeSource;
try {
  ({ chromium } = await import('playwright-core'));
  axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
} catch {
  console.log('e2e: SKIPPED, playwright-core or axe-core is not installed (run `npm ci` in tests/e2e, or tests/e2e/install.sh)');
  process.exit(SKIP);
}

// What axe-core finds against a rule on the page open now: each element
// that breaks it, by its markup.
async function axeViolations(page, rule) {
  await page.addScriptTag({ content: axeSource });
  return page.evaluate(async (only) => {
    const result = await window.axe.run(document, { runOnly: { type: 'rule', values: [only] } });
    return result.violations.flatMap((v) => v.nodes.map((n) => n.html));
  }, rule);
}

// What axe-core finds against the accessibility standard (WCAG 2.2, levels
// A and AA) on the page open now: each rule broken, with the elements that
// break it. Two kinds of finding are the pages' markup, which stays as it
// is: the language (the document has no field for it, so the pages name
// none: html-has-lang) and landmarks (best practice, not the standard: the
// pages have no MAIN), so the first is left out and the second not asked.
async function axeAudit(page) {
  await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'] },
      rules: { 'html-has-lang': { enabled: false } },
      // Its own fetch of the style sheets (for the orientation rule) is
      // refused to pages opened from disk; the browser has them anyway.
      preload: false,
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' ')}`);
  });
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
// A resource written into the link itself (the pages' empty icon) names
// no file.
const isInline = (value) => /^data:/i.test(value);
const decodeEntities = (markup) =>
  markup.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
// Titles and captions are markup; the browser shows them decoded and with
// collapsed spaces.
const shownText = (markup) => decodeEntities(markup.replace(/<[^>]*>/g, '')).replace(/\s+/g, ' ').trim();
const isAscii = (text) => /^[\x00-\x7f]*$/.test(text);
// Bytes read as latin1 are one character each; anything outside printable
// ASCII is shown as \xNN so a report names the exact byte.
const showBytes = (text) => text.replace(/[^\x20-\x7e]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);

// Every image in the page (or under a selector), whether it finished loading.
async function imageStates(page, selector) {
  return page.$$eval(selector, (images) =>
    images.map((img) => ({ src: img.src, loaded: img.complete && img.naturalWidth > 0, width: img.naturalWidth })));
}

// The text each picture of a page is named by for those who cannot see it:
// its caption as shown, or its file name without one.
const altOf = (picture, caption) => shownText(caption || '') || path.basename(picture);

// Every image of the page without alternative text, by its source.
async function unnamedImages(page) {
  return page.$$eval('img', (images) => images.filter((img) => !img.alt.trim()).map((img) => img.src));
}

// Resolves to whether the page left url within ms: a key that should go
// nowhere is given that long to show it does not.
async function leaves(page, url, ms) {
  return page.waitForURL((now) => !sameUrl(now.href, url), { timeout: ms, waitUntil: 'load' })
    .then(() => true, () => false);
}

function run(cmd, args, options = {}) {
  const result = spawnSync(cmd, args, { encoding: 'utf8', ...options });
  return { status: result.status, stdout: result.stdout || '', stderr: result.stderr || '', error: result.error };
}

// ------------------------------------------------------- photos that lie
// A JPEG of the sample with a description in one block of its metadata, as
// a camera or an editor writes it: XMP (where the text is XML, so its '<'
// arrives as "&lt;"), IPTC's caption or EXIF's ImageDescription.
const jpegSegment = (marker, payload) =>
  Buffer.concat([Buffer.from([0xff, marker, (payload.length + 2) >> 8, (payload.length + 2) & 0xff]), payload]);
const describedBlocks = {
  xmp: (text) => jpegSegment(0xe1, Buffer.from(
    'http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
      + 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
      + 'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:description><rdf:Alt><rdf:li xml:lang="x-default">'
      + text.replace(/&/g, '&amp;').replace(/</g, '&lt;')
      + '</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>', 'utf8')),
  iptc: (text) => {
    const record = (dataset, value) => Buffer.concat([Buffer.from([0x1c, dataset >> 8, dataset & 0xff,
      value.length >> 8, value.length & 0xff]), value]);
    const iim = Buffer.concat([record(0x015a, Buffer.from('\x1b%G')), record(0x0278, Buffer.from(text, 'utf8'))]);
    const size = Buffer.alloc(4);
    size.writeUInt32BE(iim.length);
    return jpegSegment(0xed, Buffer.concat([Buffer.from('Photoshop 3.0\0' + '8BIM\x04\x04\0\0', 'latin1'), size, iim,
      Buffer.alloc(iim.length % 2)]));
  },
  exif: (text) => {
    const value = Buffer.from(text + '\0', 'utf8');
    const tiff = Buffer.alloc(26);
    tiff.write('II*\0', 0, 'latin1');
    tiff.writeUInt32LE(8, 4);
    tiff.writeUInt16LE(1, 8);
    tiff.writeUInt16LE(0x010e, 10); // ImageDescription, ASCII
    tiff.writeUInt16LE(2, 12);
    tiff.writeUInt32LE(value.length, 14);
    tiff.writeUInt32LE(26, 18);
    return jpegSegment(0xe1, Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff, value]));
  },
};
function describedJpeg(jpeg, block, text) {
  return Buffer.concat([jpeg.subarray(0, 2), describedBlocks[block](text), jpeg.subarray(2)]);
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
  // Without these the encoding checks below would pass on plain names and
  // prove nothing; with a picture on each side its slide page has all links.
  const awkward = pictures.findIndex((p) => {
    const name = path.basename(p);
    return name.includes(' ') && name.includes('#') && !isAscii(name);
  });
  check('one picture is named with a space, a "#" and a non-ASCII letter, and is neither first nor last',
        awkward > 0 && awkward < pictures.length - 1,
        awkward < 0 ? 'there is none' : `it is number ${awkward + 1} of ${pictures.length}`);
  check('the title is not plain ASCII', !isAscii(doc.title), `title is ${doc.title}`);
  if (awkward <= 0 || awkward >= pictures.length - 1) throw new Error('the sample lost its awkward picture');

  // ------------------------------------------------------- files on disk
  // Links are meant to be plain ASCII, every other byte written as %XX; a
  // browser forgives raw UTF-8 in a link, so only the bytes themselves tell.
  section('Published files, read from disk');
  const pages = [doc.htmlFile, doc.bigHtmlFile, ...pictures.map(slidePageOf)];
  const nonAscii = [];
  const broken = [];
  const noCharset = [];
  for (const file of pages) {
    const where = path.relative(site, file);
    let text;
    try {
      text = fs.readFileSync(file).toString('latin1');
    } catch (error) {
      broken.push(`${where}: not written (${error.code})`);
      continue;
    }
    // The declaration has to come before any text the browser decodes.
    const head = /<HEAD>([\s\S]*?)<\/HEAD>/i.exec(text);
    if (!head || !/^\s*<META\s+charset="?UTF-8"?\s*>/i.test(head[1])) noCharset.push(where);
    // Attributes only: the slide pages' script reads links, it holds none.
    const markup = text.replace(/<SCRIPT\b[\s\S]*?<\/SCRIPT>/gi, '');
    const links = [...markup.matchAll(/\b(HREF|SRC)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*))/gi)]
      .map((m) => ({ attribute: m[1], value: m[2] ?? m[3] ?? m[4] }));
    if (links.length === 0) broken.push(`${where}: no HREF or SRC found`);
    for (const { attribute, value } of links) {
      if (isInline(value)) continue;
      if (!/^[\x20-\x7e]*$/.test(value)) {
        nonAscii.push(`${where}: ${attribute}="${showBytes(value)}"`);
        continue;
      }
      let target;
      try {
        target = fileURLToPath(new URL(decodeEntities(value), pathToFileURL(file)));
      } catch (error) {
        broken.push(`${where}: ${attribute}="${value}" is no file name (${error.message})`);
        continue;
      }
      if (!fs.existsSync(target)) broken.push(`${where}: ${attribute}="${value}" names ${target}, which is not there`);
    }
  }
  check(`every HREF and SRC in the ${pages.length} pages is plain ASCII`, nonAscii.length === 0,
        nonAscii.join('\n        '));
  check('every HREF and SRC names a file that is there', broken.length === 0, broken.join('\n        '));
  check('every page declares UTF-8 first thing in its HEAD', noCharset.length === 0, noCharset.join(', '));

  // ---------------------------------------------------------------- browser
  // One browser at a time, each with a profile of its own: a desktop window,
  // then a phone.
  const failedLoads = [];
  const abortedLoads = [];
  const finishedLoads = new Set();
  async function openBrowser(profile, device) {
    context = await chromium.launchPersistentContext(path.join(work, profile), {
      executablePath: chromiumPath,
      headless: true,
      args: [
        '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ],
      ...device,
      timeout: 60_000,
    });
    context.setDefaultTimeout(15_000);
    const opened = context.pages()[0] || (await context.newPage());
    // A picture loaded lazily may have its first request given up by the
    // browser and made again as it comes near the screen: only a file that
    // never arrived counts.
    opened.on('requestfailed', (request) => {
      const why = request.failure()?.errorText;
      if (why === 'net::ERR_ABORTED') abortedLoads.push(request.url());
      else failedLoads.push(`${request.url()} (${why})`);
    });
    opened.on('requestfinished', (request) => finishedLoads.add(request.url()));
    opened.on('pageerror', (error) => failedLoads.push(`script error: ${error.message}`));
    return opened;
  }
  let page = await openBrowser('profile', { viewport: { width: 1280, height: 900 } });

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
  const thumbnailAlts = await page.$$eval('table.LumigroveGallery td a img', (images) => images.map((img) => img.alt));
  const expectedAlts = pictures.map((picture, i) => altOf(picture, doc.pictures[i].caption));
  const galleryAlt = await axeViolations(page, 'image-alt');
  check('axe-core finds no image without alternative text', galleryAlt.length === 0, galleryAlt.join('\n        '));
  check('each thumbnail is named by its caption, or its file name without one',
        JSON.stringify(thumbnailAlts) === JSON.stringify(expectedAlts),
        `${JSON.stringify(thumbnailAlts)} against ${JSON.stringify(expectedAlts)}`);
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

  // ----------------------------------------------------------- slide pages
  // A plain name, then the one whose links only work encoded.
  for (const index of new Set([1, awkward])) {
    const picture = pictures[index];
    const slide = fileUrl(slidePageOf(picture));
    section(`Slide page of picture ${index + 1}, ${path.basename(picture)}`);
    if (!sameUrl(page.url(), galleryUrl)) await page.goto(galleryUrl, { waitUntil: 'load' });
    await Promise.all([
      page.waitForURL((url) => sameUrl(url.href, slide), { waitUntil: 'load' }),
      page.locator('table.LumigroveGallery tr:not(.LumigroveGallery) td a').nth(index).click(),
    ]);
    check('clicking its thumbnail opens its slide page', sameUrl(page.url(), slide), `at ${page.url()}`);

    const big = await imageStates(page, 'p.LumigroveSlide img');
    check('the picture is shown and loaded',
          big.length === 1 && big[0].loaded && sameUrl(big[0].src, fileUrl(picture)), JSON.stringify(big));
    const slideAlts = await page.$$eval('img', (images) => images.map((img) => img.alt));
    const navAlts = [...(index > 0 ? ['Previous'] : []), 'Gallery', ...(index < pictures.length - 1 ? ['Next'] : [])];
    const expectedSlideAlts = [...navAlts, altOf(picture, doc.pictures[index].caption), ...navAlts];
    check('every image names what it is (the picture, Previous, Gallery, Next)',
          JSON.stringify(slideAlts) === JSON.stringify(expectedSlideAlts), JSON.stringify(slideAlts));
    const slideAlt = await axeViolations(page, 'image-alt');
    check('axe-core finds no image without alternative text', slideAlt.length === 0, slideAlt.join('\n        '));
    const caption = doc.pictures[index].caption;
    if (caption) {
      const texts = await page.$$eval('p.LumigroveSlide', (ps) => ps.map((p) => p.textContent.replace(/\s+/g, ' ').trim()));
      check('the caption is shown', texts.includes(shownText(caption)), `paragraphs: ${JSON.stringify(texts)}`);
    }
    const icons = await imageStates(page, 'p.LumigroveSlideNavIcons img');
    check('the navigation icons loaded (two rows of previous, home, next)',
          icons.length === 6 && icons.every((icon) => icon.loaded), JSON.stringify(icons));
    const slideLooks = await page.evaluate(() => getComputedStyle(document.body).backgroundImage);
    check('the style sheet applies to the slide page', slideLooks !== 'none', `body background-image ${slideLooks}`);

    await page.screenshot({ path: path.join(work, `slide-${index + 1}.png`) });

    const targets = [
      ['previous', 0, fileUrl(slidePageOf(pictures[index - 1]))],
      ['home', 1, galleryUrl],
      ['next', 2, fileUrl(slidePageOf(pictures[index + 1]))],
    ];
    for (const [name, link, expected] of targets) {
      await Promise.all([
        page.waitForURL((url) => url.href !== slide, { waitUntil: 'load' }),
        page.locator('p.LumigroveSlideNavIcons').first().locator('a').nth(link).click(),
      ]);
      check(`"${name}" leads to ${path.relative(site, fileURLToPath(expected))}`, sameUrl(page.url(), expected),
            `went to ${page.url()}`);
      await page.goBack({ waitUntil: 'load' });
    }
  }

  // ------------------------------------------------------- all-images page
  section('All-images page');
  await page.goto(fileUrl(doc.bigHtmlFile), { waitUntil: 'load' });
  // Only the first picture comes with the page; each later one when it is
  // scrolled near.
  const lazy = await page.$$eval('p.LumigroveGalleryBig img', (images) => images.map((img) => img.loading));
  check('the full-size pictures after the first load when scrolled to',
        lazy.length > 1 && lazy[0] === 'auto' && lazy.slice(1).every((loading) => loading === 'lazy'),
        JSON.stringify(lazy));
  const bigImages = page.locator('p.LumigroveGalleryBig img');
  for (let i = 0; i < await bigImages.count(); ++i)
    await bigImages.nth(i).scrollIntoViewIfNeeded();
  await page.waitForLoadState('networkidle');
  const all = await imageStates(page, 'p.LumigroveGalleryBig img');
  check(`every full-size picture is there and loaded (${pictures.length})`,
        all.length === pictures.length && all.every((img, i) => img.loaded && sameUrl(img.src, fileUrl(pictures[i]))),
        JSON.stringify(all.filter((img) => !img.loaded)) + ` (${all.length} images)`);
  const unnamed = await unnamedImages(page);
  check('every full-size picture has alternative text', unnamed.length === 0, JSON.stringify(unnamed));
  const allAlt = await axeViolations(page, 'image-alt');
  check('axe-core finds no image without alternative text', allAlt.length === 0, allAlt.join('\n        '));
  const fits = await page.$$eval('p.LumigroveGalleryBig img', (images) =>
    images.every((img) => img.getBoundingClientRect().right <= document.documentElement.clientWidth));
  check('the full-size pictures fit the window width', fits);

  // ---------------------------------------------------------------- titles
  // The title is typed as markup: "&amp;" has to show as "&", and its
  // non-ASCII letters as themselves, in the tab and in the heading alike.
  const title = shownText(doc.title);
  section(`Titles: "${title}"`);
  const wrongTitles = [];
  for (const file of pages) {
    await page.goto(fileUrl(file), { waitUntil: 'load' });
    const shows = await page.evaluate(() => ({
      title: document.title,
      headings: [...document.querySelectorAll('h1')].map((h) => h.textContent.replace(/\s+/g, ' ').trim()),
    }));
    if (shows.title !== title || shows.headings.length !== 1 || shows.headings[0] !== title) {
      wrongTitles.push(`${path.relative(site, file)}: ${JSON.stringify(shows)}`);
    }
  }
  check(`every page (${pages.length}) shows the title exactly, as document.title and as its H1`,
        wrongTitles.length === 0, wrongTitles.join('\n        '));

  // ------------------------------------------------------ from scratch
  // Nothing but photographs, and the command-line tool alone: the starter
  // style, the pictures, their thumbnails, the pages.
  const scratch = path.join(work, 'scratch');
  section(`A gallery from scratch in ${scratch}`);
  fs.mkdirSync(path.join(scratch, 'photos'), { recursive: true });
  const photos = [];
  for (const picture of pictures) {
    const copy = path.join(scratch, 'photos', path.basename(picture));
    fs.copyFileSync(picture, copy);
    photos.push(copy);
  }
  const scratchDoc = path.join(scratch, 'trip.lgf');
  const steps = [
    ['new', scratchDoc, '--site', path.join(scratch, 'site'), '--title', 'From scratch'],
    ['add', scratchDoc, ...photos],
    ['thumbnails', scratchDoc],
    ['publish', scratchDoc],
  ];
  for (const step of steps) {
    const done = run(cli, step);
    if (!check(`lumigrove-cli ${step[0]} exits 0`, done.status === 0, `exit ${done.status}: ${done.stderr.trim()}`)) {
      throw new Error('the gallery from scratch was not made');
    }
  }
  const scratchGallery = path.join(scratch, 'site', 'index.html');
  await page.goto(fileUrl(scratchGallery), { waitUntil: 'load' });
  const scratchThumbs = await imageStates(page, 'table.LumigroveGallery td a img');
  check(`every thumbnail (${photos.length}) is there, made by the tool, and loaded`,
        scratchThumbs.length === photos.length
          && scratchThumbs.every((img, i) => img.loaded && img.width > 0 && img.width <= 240
            && sameUrl(img.src, fileUrl(thumbnailOf(photos[i])))),
        JSON.stringify(scratchThumbs));
  const scratchLooks = await page.evaluate(() => ({
    background: getComputedStyle(document.body).backgroundColor,
    tableDisplay: getComputedStyle(document.querySelector('table.LumigroveGallery')).display,
  }));
  check('the starter style applies to the page',
        scratchLooks.background !== 'rgba(0, 0, 0, 0)' && scratchLooks.tableDisplay === 'block',
        JSON.stringify(scratchLooks));
  await page.screenshot({ path: path.join(work, 'scratch.png'), fullPage: true });
  await Promise.all([
    page.waitForURL((url) => sameUrl(url.href, fileUrl(slidePageOf(photos[0]))), { waitUntil: 'load' }),
    page.locator('table.LumigroveGallery td a').first().click(),
  ]);
  const scratchIcons = await imageStates(page, 'p.LumigroveSlideNavIcons img');
  check('the starter icons show on a slide page', scratchIcons.length > 0 && scratchIcons.every((icon) => icon.loaded),
        JSON.stringify(scratchIcons));

  // ------------------------------------------------- captions from photos
  // Whoever handed over the photos chose what their metadata says: taken
  // as captions, it shows as text on the exported gallery and slide pages
  // and runs nothing (no title changed, no dialog, no element made).
  const hostile = path.join(work, 'hostile');
  section(`Captions from photos whose metadata holds markup, exported into ${hostile}`);
  const sayings = [
    ['xmp', '<script>document.title="x"</script>'],
    ['iptc', `<img src=x onerror="document.title='x'">`],
    ['exif', '"><svg onload=alert(1)>'],
    ['xmp', '&lt;b&gt;Tom &amp; Jerry <3'],
  ];
  fs.mkdirSync(path.join(hostile, 'photos'), { recursive: true });
  const hostilePhotos = sayings.map(([block, text], i) => {
    const photo = path.join(hostile, 'photos', `photo${i}.jpg`);
    fs.writeFileSync(photo, describedJpeg(fs.readFileSync(pictures[i]), block, text));
    return photo;
  });
  const hostileDoc = path.join(hostile, 'trip.lgf');
  const hostileTitle = 'Handed over';
  const hostileSite = path.join(hostile, 'export');
  for (const step of [
    ['new', hostileDoc, '--site', path.join(hostile, 'site'), '--title', hostileTitle],
    ['add', hostileDoc, '--captions-from-metadata', ...hostilePhotos],
    ['export', hostileDoc, hostileSite],
  ]) {
    const done = run(cli, step);
    if (!check(`lumigrove-cli ${step[0]} exits 0`, done.status === 0, `exit ${done.status}: ${done.stderr.trim()}`)) {
      throw new Error('the gallery of hostile captions was not made');
    }
  }
  const hostileCaptions = JSON.parse(run(cli, ['show', hostileDoc]).stdout).pictures.map((p) => p.caption);
  const texts = sayings.map(([, text]) => text);
  check('every photo gave its caption', hostileCaptions.every((caption) => caption !== ''), JSON.stringify(hostileCaptions));
  const dialogs = [];
  const onDialog = (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  };
  page.on('dialog', onDialog);
  // What a page made of the markup, besides what the pages hold themselves.
  const madeByMarkup = () => page.evaluate(() => ({
    title: document.title,
    made: [...document.querySelectorAll('svg, [onload], [onerror], img:not([src*="."])')]
      .concat([...document.querySelectorAll('b')].filter((b) => b.textContent.includes('Tom')))
      .map((e) => e.outerHTML),
    scripts: [...document.scripts].filter((s) => s.textContent.includes('document.title')).length,
  }));
  const hostilePages = fs.readdirSync(hostileSite, { recursive: true }).filter((name) => name.endsWith('.html'))
    .map((name) => path.join(hostileSite, name));
  const slidePages = hostilePages.filter((file) => path.dirname(file) !== hostileSite);
  check(`a slide page for each photo (${texts.length})`, slidePages.length === texts.length, slidePages.join(', '));
  const ran = [];
  const slideTexts = [];
  for (const file of hostilePages) {
    await page.goto(fileUrl(file), { waitUntil: 'load' });
    await page.waitForTimeout(100);
    const seen = await madeByMarkup();
    if (seen.title !== hostileTitle || seen.made.length || seen.scripts) {
      ran.push(`${path.relative(hostileSite, file)}: ${JSON.stringify(seen)}`);
    }
    if (slidePages.includes(file)) {
      slideTexts.push(...await page.$$eval('p.LumigroveSlide', (ps) => ps.map((p) => p.textContent.trim())));
    }
  }
  check('no page of the site runs or makes anything the metadata said', ran.length === 0, ran.join('\n        '));
  check('no dialog opened', dialogs.length === 0, JSON.stringify(dialogs));
  page.off('dialog', onDialog);
  await page.goto(fileUrl(path.join(hostileSite, 'index.html')), { waitUntil: 'load' });
  const galleryShows = await page.$$eval('table.LumigroveGallery tr:not(.LumigroveGallery)', (trs) =>
    trs.map((tr) => ({ caption: tr.querySelector('td + td')?.textContent.trim(), alt: tr.querySelector('img')?.alt })));
  check('the gallery shows each text as its characters, in the caption and as the ALT',
        JSON.stringify(galleryShows) === JSON.stringify(texts.map((text) => ({ caption: text, alt: text }))),
        `${JSON.stringify(galleryShows)} against ${JSON.stringify(texts)}`);
  check('each slide page shows its text as its characters', texts.every((text) => slideTexts.includes(text)),
        JSON.stringify(slideTexts));

  // --------------------------------------------------------- exported site
  // The sample as one folder of its own: every link of every page stays
  // inside it and leads to a file there, the folder holds nothing no page
  // links to (bar the export's own list), and every page shows its images.
  const exported = path.join(work, 'exported site');
  section(`The sample exported into ${exported}`);
  const exportRun = run(cli, ['export', path.join(site, 'sample.lgf'), exported]);
  if (!check('lumigrove-cli export exits 0', exportRun.status === 0, `exit ${exportRun.status}: ${exportRun.stderr.trim()}`)) {
    throw new Error('the sample was not exported');
  }
  const exportedFiles = fs.readdirSync(exported, { recursive: true })
    .map((name) => path.join(exported, name)).filter((file) => fs.statSync(file).isFile());
  const exportedPages = exportedFiles.filter((file) => file.endsWith('.html'));
  check(`the gallery, the all-images page and a slide page a picture (${pictures.length + 2})`,
        exportedPages.length === pictures.length + 2, exportedPages.map((file) => path.relative(exported, file)).join(', '));
  const linkedFiles = new Set();
  const leaving = [];
  for (const file of exportedPages) {
    const markup = fs.readFileSync(file).toString('latin1').replace(/<SCRIPT\b[\s\S]*?<\/SCRIPT>/gi, '');
    for (const m of markup.matchAll(/\b(?:HREF|SRC)="([^"]*)"/gi)) {
      if (isInline(m[1])) continue;
      const target = fileURLToPath(new URL(decodeEntities(m[1]), pathToFileURL(file)));
      if (!target.startsWith(exported + path.sep) || !fs.existsSync(target)) {
        leaving.push(`${path.relative(exported, file)}: "${m[1]}" names ${target}`);
      } else {
        linkedFiles.add(target);
      }
    }
  }
  check('every HREF and SRC of every exported page leads to a file inside the folder', leaving.length === 0,
        leaving.join('\n        '));
  const unlinked = exportedFiles.filter((file) => !linkedFiles.has(file) && path.basename(file) !== '.lumigrove-export');
  check('the folder holds nothing else', unlinked.length === 0, unlinked.join(', '));

  // Each page of the site in the browser: its images loaded and named.
  async function walkExport(where) {
    const problems = [];
    for (const file of exportedPages) {
      await page.goto(fileUrl(file), { waitUntil: 'load' });
      const images = page.locator('img');
      for (let i = 0; i < await images.count(); ++i) await images.nth(i).scrollIntoViewIfNeeded();
      await page.waitForLoadState('networkidle');
      for (const img of await imageStates(page, 'img')) {
        if (!img.loaded) problems.push(`${path.relative(exported, file)}: ${img.src} did not load`);
      }
      for (const src of await unnamedImages(page)) problems.push(`${path.relative(exported, file)}: ${src} has no ALT`);
      const layout = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
      if (!layout) problems.push(`${path.relative(exported, file)} scrolls sideways`);
    }
    check(`${where}: every image of every exported page loaded and has alternative text, none scrolls sideways`,
          problems.length === 0, problems.join('\n        '));
    for (const file of [path.join(exported, 'index.html'), exportedPages.find((f) => f.includes(`${path.sep}photos${path.sep}`)),
                        path.join(exported, path.basename(doc.bigHtmlFile))]) {
      await page.goto(fileUrl(file), { waitUntil: 'load' });
      const violations = await axeAudit(page);
      check(`${where}: axe-core finds nothing against WCAG A and AA on ${path.relative(exported, file)}`,
            violations.length === 0, violations.join('\n        '));
    }
  }
  await walkExport('desktop');
  // The pictures the slide pages show are the web copies, never larger
  // than the export's size.
  const shownSizes = [];
  for (const file of exportedPages.filter((f) => f.includes(`${path.sep}photos${path.sep}`))) {
    await page.goto(fileUrl(file), { waitUntil: 'load' });
    shownSizes.push(...(await imageStates(page, 'p.LumigroveSlide img')).map((img) => img.width));
  }
  check('every slide page shows its web copy, at most 2048 px wide',
        shownSizes.length === pictures.length && shownSizes.every((w) => w > 0 && w <= 2048), JSON.stringify(shownSizes));

  // ------------------------------------------------------------------ phone
  section('On a phone: 390 x 844 CSS px at device scale 3, touch');
  await context.close();
  page = await openBrowser('phone-profile', {
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  // A phone lays out a page without a viewport line 980 px wide and shrinks
  // it to fit: the page then neither scrolls sideways nor has small fonts by
  // its own measure, so sizes are taken as they reach the screen, times the
  // zoom the phone chose.
  const wide = [];
  for (const file of [doc.htmlFile, slidePageOf(pictures[awkward]), doc.bigHtmlFile]) {
    // Until the pictures loaded lazily near the screen are in, too.
    await page.goto(fileUrl(file), { waitUntil: 'networkidle' });
    const layout = await page.evaluate(() => ({
      width: window.innerWidth, scale: window.visualViewport.scale, scrollWidth: document.documentElement.scrollWidth,
    }));
    if (layout.width !== 390 || layout.scale !== 1 || layout.scrollWidth > 390) {
      wide.push(`${path.relative(site, file)}: ${JSON.stringify(layout)}`);
    }
  }
  check('every kind of page is laid out at the phone\'s width, unzoomed, with no horizontal scroll',
        wide.length === 0, wide.join('\n        '));

  await page.goto(galleryUrl, { waitUntil: 'load' });
  const phoneGallery = await page.evaluate(() => {
    const shown = (element) => parseFloat(getComputedStyle(element).fontSize) * window.visualViewport.scale;
    const cards = [...document.querySelectorAll('table.LumigroveGallery tr:not(.LumigroveGallery)')];
    return {
      captions: [...document.querySelectorAll('table.LumigroveGallery tr:not(.LumigroveGallery) td + td')].map(shown),
      introduction: shown(document.querySelector('p.LumigroveGallery')),
      columns: new Set(cards.map((card) => Math.round(card.getBoundingClientRect().left))).size,
      overflowing: cards.filter((card) => card.getBoundingClientRect().right > document.documentElement.clientWidth)
        .length,
    };
  });
  check('the captions and the introduction show at 14 px or more',
        phoneGallery.captions.length > 0 && [...phoneGallery.captions, phoneGallery.introduction].every((px) => px >= 14),
        JSON.stringify(phoneGallery));
  check('the thumbnails stand in one or two columns inside the screen',
        phoneGallery.columns >= 1 && phoneGallery.columns <= 2 && phoneGallery.overflowing === 0,
        JSON.stringify(phoneGallery));
  await page.screenshot({ path: path.join(work, 'phone-gallery.png'), fullPage: true });

  // The keys on a slide page, each from a fresh load of its page. From the
  // awkward picture the targets' links are encoded; the first picture's page
  // has no previous picture, so its home anchor comes first.
  const keys = [
    [awkward, 'ArrowRight', slidePageOf(pictures[awkward + 1])],
    [awkward, 'ArrowLeft', slidePageOf(pictures[awkward - 1])],
    [awkward, 'Escape', doc.htmlFile],
    [0, 'Home', doc.htmlFile],
  ];
  for (const [index, key, target] of keys) {
    const from = fileUrl(slidePageOf(pictures[index]));
    await page.goto(from, { waitUntil: 'load' });
    await page.keyboard.press(key);
    const left = await leaves(page, from, 5_000);
    check(`${key} on the slide page of picture ${index + 1} leads to ${path.relative(site, target)}`,
          left && sameUrl(page.url(), fileUrl(target)), `at ${page.url()}`);
  }

  // Keys typed into a text field stay there, and so do keys with a modifier.
  // Then the same page follows a bare key: the script was there all along.
  // The field is added here; the pages have none of their own.
  const slide = fileUrl(slidePageOf(pictures[awkward]));
  await page.goto(slide, { waitUntil: 'load' });
  await page.evaluate(() => {
    const field = document.createElement('input');
    field.id = 'typed';
    field.value = 'ab';
    document.body.prepend(field);
  });
  await page.focus('#typed');
  for (const key of ['End', 'ArrowLeft', 'ArrowRight', 'ArrowLeft', 'Escape', 'Home']) await page.keyboard.press(key);
  await page.keyboard.type('x');
  const fieldLeft = await leaves(page, slide, 1_000);
  const field = fieldLeft ? null : await page.$eval('#typed', (input) => input.value);
  check('keys typed into a text field on a slide page stay in the field',
        !fieldLeft && field === 'xab', fieldLeft ? `went to ${page.url()}` : `the field holds "${field}"`);
  await page.goto(slide, { waitUntil: 'load' });
  for (const key of ['Shift+ArrowRight', 'Control+ArrowLeft', 'Meta+Escape']) await page.keyboard.press(key);
  const modifierLeft = await leaves(page, slide, 1_000);
  check('keys with a modifier held go nowhere', !modifierLeft, `went to ${page.url()}`);
  if (!modifierLeft) {
    await page.keyboard.press('ArrowRight');
    const bareLeft = await leaves(page, slide, 5_000);
    check('and the bare key then goes on', bareLeft && sameUrl(page.url(), fileUrl(slidePageOf(pictures[awkward + 1]))),
          `at ${page.url()}`);
  }
  await page.goto(slide, { waitUntil: 'load' });
  await page.screenshot({ path: path.join(work, 'phone-slide.png') });

  section('The exported site on the phone');
  await walkExport('phone');

  section('Loads');
  failedLoads.push(...abortedLoads.filter((url) => !finishedLoads.has(url)).map((url) => `${url} (net::ERR_ABORTED)`));
  check('no file failed to load, no script failed', failedLoads.length === 0, failedLoads.join('\n        '));
} catch (error) {
  failures += 1;
  console.log(`\nFAIL  e2e stopped: ${error.message}`);
} finally {
  if (context) await context.close().catch(() => {});
  // The browser profile is of no use afterwards; the site and screenshots are
  // kept on request or when something failed, to look at.
  for (const profile of ['profile', 'phone-profile']) fs.rmSync(path.join(work, profile), { recursive: true, force: true });
  if (keep || failures > 0) {
    console.log(`\nSite and screenshots kept in ${work}`);
  } else {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

console.log(failures === 0 ? '\ne2e: all checks passed' : `\ne2e: ${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
