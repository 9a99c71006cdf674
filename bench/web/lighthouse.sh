#!/usr/bin/env bash
# An outside audit of the site as web/serve.py serves it: Lighthouse 12.8.2
# (from npm, installed once into the library cache; the newest that runs on
# the project's Node.js and Debian's Chromium), mobile, every category, in
# Debian's Chromium; for comparison with the audits others run, not part of
# the tests. Lighthouse simulates the same slow phone as tools/web.sh
# --bench but from its own model of the page's loads, so its times differ
# from the bench's measured ones.
#
#   bench/web/lighthouse.sh [SITE_DIR [REPORT_DIR]]
#
# Prints the scores and the main metrics, and fails when any audit could not
# run (an audit that errors leaves its category's score without it); the
# full report is in REPORT_DIR/lighthouse.report.html and .json (default
# build-web/lighthouse/).
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/common.sh"
site=$(cd "${1:-$root/build-web/site}" && pwd)
out=${2:-$root/build-web/lighthouse}
version=12.8.2
tool=$morvadel_cache/lighthouse-$version
if [ ! -x "$tool/node_modules/.bin/lighthouse" ]; then
    mkdir -p "$tool"
    npm install --prefix "$tool" --no-audit --no-fund --silent "lighthouse@$version"
fi
mkdir -p "$out"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
log=$(mktemp)
"$python" "$root/web/serve.py" "$site" 0 >"$log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
address=
for _ in $(seq 100); do
    address=$(grep -o 'http://127.0.0.1:[0-9]*/' "$log" || true)
    [ -z "$address" ] || break
    sleep 0.1
done
[ -n "$address" ] || { echo "lighthouse.sh: the site server did not start" >&2; exit 1; }
CHROME_PATH=/usr/bin/chromium "$tool/node_modules/.bin/lighthouse" "$address" --quiet \
    --form-factor=mobile --only-categories=performance,accessibility,best-practices,seo --output=json --output=html \
    --output-path="$out/lighthouse" \
    --chrome-flags="--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader --mute-audio"
echo "The full report: $out/lighthouse.report.html"
node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const a = r.audits;
const v = (id) => a[id] ? a[id].displayValue : "-";
console.log(`Lighthouse ${r.lighthouseVersion}, ${r.configSettings.formFactor}, ${r.configSettings.throttlingMethod} throttling`);
for (const c of Object.values(r.categories))
  console.log(`  ${c.title}: ${c.score === null ? "no score" : Math.round(100 * c.score)} of 100`);
for (const id of ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time", "cumulative-layout-shift",
  "speed-index", "total-byte-weight", "mainthread-work-breakdown", "long-tasks"])
  console.log(`  ${a[id] ? a[id].title : id}: ${v(id)}`);
const failing = Object.values(r.categories).flatMap((c) => c.auditRefs.map((ref) => a[ref.id]))
  .filter((audit) => audit && audit.score !== null && audit.score < 1 && audit.scoreDisplayMode !== "informative"
    && audit.scoreDisplayMode !== "manual" && audit.scoreDisplayMode !== "notApplicable");
for (const audit of failing) console.log(`  below full marks: ${audit.id} (${audit.title}): ${audit.displayValue || audit.score}`);
const errored = Object.values(a).filter((audit) => audit.scoreDisplayMode === "error" || audit.errorMessage);
for (const audit of errored) console.error(`lighthouse.sh: the audit ${audit.id} did not run: ${audit.errorMessage}`);
const broken = Object.values(r.categories).filter((c) => c.score === null);
for (const c of broken) console.error(`lighthouse.sh: no score for ${c.title}`);
if (r.runtimeError) console.error(`lighthouse.sh: ${r.runtimeError.code}: ${r.runtimeError.message}`);
process.exit(errored.length || broken.length || r.runtimeError ? 1 : 0);
' "$out/lighthouse.report.json"
