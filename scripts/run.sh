#!/usr/bin/env bash
# Sets up a fresh machine, builds the app and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
if [ ! -f "$root/build/app/build.ninja" ]; then
  echo "run: first start: building mirn from source. This takes a long time (about 40 minutes on a busy 8-core machine); later starts rebuild only what changed."
fi
if [ -f "$root/web/package.json" ]; then
  bash "$root/scripts/pages.sh"
fi
bash "$root/scripts/build.sh" "$root/build/app" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRN_BUILD_TESTS=OFF
exec "$root/build/app/mirn" "$@"
