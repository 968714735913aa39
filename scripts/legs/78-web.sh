#!/usr/bin/env bash
# The reader as WebAssembly: builds build/web with Debian's emscripten
# (warnings as errors), then runs under Node's test runner readPreview's
# tests, its table over the shared fixtures (CDR_FIXTURES, made by a native
# build), the npm package's, and the page's in Debian's headless Chromium
# driven by puppeteer-core; then readPreview's and the fixtures' tests once
# more on a build under AddressSanitizer and UndefinedBehaviorSanitizer
# (build/web-asan).
# The npm packages the tests use go into build/web-test; no browser is
# downloaded.
set -eu
root="$CDR_ROOT"
modules="$root/build/web-test"
chromium="${CDR_CHROMIUM:-/usr/bin/chromium}"

for tool in emcmake:emscripten node:nodejs npm:npm; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "no ${tool%%:*} (Debian package ${tool#*:}): skipping"
    exit 77
  fi
done
if [ ! -x "$chromium" ]; then
  echo "no $chromium (Debian package chromium): skipping"
  exit 77
fi

CDR_WERROR=ON bash "$root/scripts/build-web.sh" "$root/build/web"

# shellcheck source=lib/fixtures.sh
. "$root/scripts/legs/lib/fixtures.sh"
CDR_FIXTURES="$(cdr_fixtures_dir)"
export CDR_FIXTURES

if [ ! -d "$modules/node_modules/puppeteer-core" ] || [ ! -d "$modules/node_modules/typescript" ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$modules" --no-audit --no-fund --loglevel=error \
    puppeteer-core@24 typescript@7
fi

cd "$root"
CDR_WEB_BUILD="$root/build/web" CDR_WEB_TEST_MODULES="$modules" CDR_CHROMIUM="$chromium" \
  node --test --test-reporter=tap \
  web/tests/read-preview.test.mjs web/tests/fixtures.test.mjs web/tests/package.test.mjs web/tests/page.test.mjs
echo "web: the page's screenshot is $modules/page.png"

CDR_WERROR=ON CDR_SANITIZE=address,undefined bash "$root/scripts/build-web.sh" "$root/build/web-asan"
CDR_WEB_BUILD="$root/build/web-asan" node --test --test-reporter=tap web/tests/read-preview.test.mjs \
  web/tests/fixtures.test.mjs
echo "web: readPreview's tests pass under AddressSanitizer and UndefinedBehaviorSanitizer"
