#!/usr/bin/env bash
# Builds the pages (web/dist) when the build is missing or what `npm run build` reads has
# changed since the last build; otherwise does nothing, so a start or a test run skips tsc
# and Vite. The fingerprint of the sources lives beside the installed packages, outside
# dist, because everything in dist is embedded in the executable.
set -euo pipefail
web=$(cd "$(dirname "$0")/../web" && pwd)
stamp=$web/node_modules/.mirn-pages-sources

fingerprint() {
  (cd "$web" &&
    find index.html package.json package-lock.json tsconfig.json vite.config.ts src assets test -type f -print0 |
    LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
}

current=$(fingerprint)
if [ -f "$web/dist/index.html" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$current" ]; then
  exit 0
fi
if [ -f "$web/dist/index.html" ]; then
  echo "pages: sources changed since the last build, building web/dist"
else
  echo "pages: no build yet, building web/dist"
fi
rm -f "$stamp"
(cd "$web" && npm run --silent build)
# The fingerprint taken before the build: a source edited during it builds again next time.
echo "$current" >"$stamp"
