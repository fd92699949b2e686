#!/usr/bin/env bash
# Sets up a fresh machine, builds with the test hooks and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
werror=OFF
[ -n "${CI:-}" ] && werror=ON
# The pages' tests build the pages first when they changed: the executable embeds them.
if [ -f "$root/web/package.json" ]; then
  (cd "$root/web" && npm test --silent)
fi
bash "$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIRN_TEST_HOOKS=ON -DMIRN_WERROR=$werror
cd "$root/build/test"
ctest --output-on-failure -j "${MIRN_JOBS:-$(nproc)}" "$@"
