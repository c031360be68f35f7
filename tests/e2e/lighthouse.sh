#!/usr/bin/env bash
# Audits the exported sample as web developers audit sites: Lighthouse
# (npm lighthouse, pinned in package.json) on its mobile profile with
# Debian's Chromium, over http from a server that compresses text as web
# servers do, on the gallery page, a slide page and the all-images page.
# Prints each page's four scores and the performance figures; fails when an
# accessibility, best-practices or SEO audit fails, but for the two the
# pages' kept markup answers for: no language on HTML (html-has-lang) and
# no DOCTYPE (doctype). Performance is reported, not judged here.
#
# Usage: tests/e2e/lighthouse.sh CLI [-l PHOTO_FOLDER] [-k]
#   CLI            lumigrove-cli
#   -l FOLDER      also exports a gallery of every *.jpg in FOLDER and
#                  audits its gallery page and a slide page (a large gallery)
#   -k             keeps the temporary folder (sites and reports)
#   CHROMIUM overrides /usr/bin/chromium. Exit 77 when Lighthouse is not
#   installed (tests/e2e/install.sh installs it).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cli=$(realpath "${1:?usage: lighthouse.sh CLI [-l PHOTO_FOLDER] [-k]}")
shift
large="" keep=0
while getopts "l:k" opt; do
  case $opt in
    l) large=$(realpath "$OPTARG") ;;
    k) keep=1 ;;
    *) exit 64 ;;
  esac
done
lighthouse=$here/node_modules/.bin/lighthouse
chromium=${CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$lighthouse" ] || [ ! -x "$chromium" ]; then
  echo "lighthouse: SKIPPED, Lighthouse or Chromium is not installed (tests/e2e/install.sh)"
  exit 77
fi

work=$(mktemp -d)
server=""
finish() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  if [ "$keep" = 1 ]; then echo "Sites and reports kept in $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# A site exported from DOCUMENT into FOLDER and served from base.
base=""
serve() { # DOCUMENT FOLDER
  "$cli" export "$1" "$2" >/dev/null || { echo "lighthouse: the export of $1 failed" >&2; return 1; }
  [ -n "$server" ] && kill "$server" 2>/dev/null
  node "$here/serve.mjs" "$2" >"$work/port" &
  server=$!
  local port="" tries=0
  while [ -z "$port" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    read -r port <"$work/port"
    tries=$((tries + 1))
  done
  [ -n "$port" ] || { echo "lighthouse: the server did not start" >&2; return 1; }
  base="http://127.0.0.1:$port"
}

# A path as it goes into an address: each part encoded ("#" included).
address() { node -e 'console.log(process.argv[1].split("/").map(encodeURIComponent).join("/"))' "$1"; }

flags="--headless=new --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync"
# Chromium will not start as root without it; users' runs keep the sandbox.
[ "$(id -u)" -eq 0 ] && flags+=" --no-sandbox"

failed=0
audit() { # NAME URL
  local report=$work/$1.json
  if ! CHROME_PATH=$chromium "$lighthouse" "$2" --quiet --form-factor=mobile --output=json \
      --output-path="$report" --chrome-flags="$flags" >"$work/$1.log" 2>&1; then
    echo "FAIL  $1: Lighthouse did not finish"; tail -5 "$work/$1.log"; failed=1; return
  fi
  node - "$report" "$1" <<'JS' || failed=1
const [report, name] = process.argv.slice(2);
const r = JSON.parse(require('node:fs').readFileSync(report, 'utf8'));
const kept = { accessibility: ['html-has-lang'], 'best-practices': ['doctype'], seo: [] };
const score = (c) => Math.round(r.categories[c].score * 100);
const a = r.audits;
console.log(`${name}: performance ${score('performance')}, accessibility ${score('accessibility')}, ` +
            `best practices ${score('best-practices')}, SEO ${score('seo')}; ` +
            ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'cumulative-layout-shift',
             'total-byte-weight'].map((k) => `${k.replace(/-/g, ' ')} ${a[k].displayValue}`).join(', '));
let bad = 0;
for (const [category, allowed] of Object.entries(kept)) {
  for (const ref of r.categories[category].auditRefs) {
    const audit = a[ref.id];
    if (ref.weight === 0 || audit.score === null || audit.score >= 1) continue;
    const known = allowed.includes(ref.id);
    console.log(`  ${known ? 'kept' : 'FAIL'}  ${category}: ${ref.id} (${audit.title})`);
    if (!known) bad = 1;
  }
}
process.exit(bad);
JS
}

bash "$here/../../examples/build-sample.sh" "$cli" "$work/sample" >/dev/null || exit 1
serve "$work/sample/sample.lgf" "$work/site" || exit 1
slide=$(cd "$work/site" && ls photos/*.html | head -n 1)
audit gallery "$base/index.html"
audit slide "$base/$(address "$slide")"
audit all-images "$base/all.html"

if [ -n "$large" ]; then
  "$cli" new "$work/large.lgf" --site "$work/large-style" --title "A large gallery" \
    --introduction "Every photograph of the folder, in one gallery." >/dev/null &&
    "$cli" add "$work/large.lgf" "$large"/*.jpg >/dev/null || exit 1
  count=$(ls "$large"/*.jpg | wc -l)
  serve "$work/large.lgf" "$work/large-site" || exit 1
  slide=$(cd "$work/large-site" && ls photos/*.html | head -n 1)
  audit "gallery-of-$count" "$base/index.html"
  audit "slide-of-$count" "$base/$(address "$slide")"
fi

[ "$failed" -eq 0 ] && echo "lighthouse: no audit failed but those the kept markup answers for"
exit "$failed"
