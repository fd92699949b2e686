#!/usr/bin/env bash
# Sets up a fresh machine, builds the app and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
if [ -f "$root/web/package.json" ]; then
  (cd "$root/web" && npm run --silent build)
fi
bash "$root/scripts/build.sh" "$root/build/app" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRN_BUILD_TESTS=OFF
exec "$root/build/app/mirn" "$@"
