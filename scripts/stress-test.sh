#!/usr/bin/env bash
# Runs the whole suite several times in a row with a busy loop on every core beside it, so a
# test that passes only on a quiet machine shows up here rather than on CI's shared one.
#
#   bash scripts/stress-test.sh [-n RUNS] [-b BUILD_DIR] [--no-build] [-- extra ctest args]
#
# Each run is the web unit and page tests (Vitest) and every CTest entry, the pages' desktop
# and native tests among them. Every failure is reported with its test's name; the logs stay
# in <build dir>/stress/. The busy loops end with the script, however it ends, and every
# phase has a time limit, so a hung test cannot keep the machine loaded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=3
build_dir=$root/build/test
build=1
phase_limit=${MIRN_STRESS_PHASE_LIMIT:-3600}
while (($#)); do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -b) build_dir=$(realpath -m "$2"); shift 2 ;;
    --no-build) build=0; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "stress-test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "stress-test: -n wants a positive count" >&2; exit 2; }
cores=$(nproc)

if ((build)); then
  bash "$root/scripts/setup.sh"
  # The pages first: the executable embeds them.
  (cd "$root/web" && npm run --silent build)
  bash "$root/scripts/build.sh" "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRN_TEST_HOOKS=ON
fi
[ -f "$build_dir/CTestTestfile.cmake" ] || { echo "stress-test: no build in $build_dir" >&2; exit 2; }

busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for ((i = 0; i < cores; i++)); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done

logs=$build_dir/stress
rm -rf "$logs"
mkdir -p "$logs"
failed_runs=0
summary=()

# The names of the failed Vitest tests in a JSON report, "file > describe > test" each.
vitest_failures() {
  python3 - "$1" "$root/web/" <<'EOF'
import json, sys
try:
    report = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    print("(no report: Vitest did not finish)")
    sys.exit()
for suite in report.get("testResults", []):
    name = suite["name"].removeprefix(sys.argv[2])
    tests = [t for t in suite.get("assertionResults", []) if t.get("status") == "failed"]
    for test in tests:
        print(" > ".join([name, *test.get("ancestorTitles", []), test["title"]]))
    if suite.get("status") == "failed" and not tests:
        print(f"{name} (the file failed: {suite.get('message', '').splitlines()[0] if suite.get('message') else 'no test ran'})")
EOF
}

for ((run = 1; run <= runs; run++)); do
  echo "=== stress run $run of $runs ($cores busy loops, load $(cut -d' ' -f1 /proc/loadavg)) ==="
  failures=()
  start=$SECONDS

  report=$logs/run$run-vitest.json
  if ! (cd "$root/web" && timeout -k 30 "$phase_limit" npx vitest run --project unit --project pages \
        --reporter=dot --reporter=json --outputFile.json="$report") >"$logs/run$run-vitest.log" 2>&1; then
    mapfile -t web_failed < <(vitest_failures "$report")
    ((${#web_failed[@]})) || web_failed=("(vitest failed without a failed test; see $logs/run$run-vitest.log)")
    for name in "${web_failed[@]}"; do failures+=("web: $name"); done
  fi

  ctest_log=$logs/run$run-ctest.log
  if ! (cd "$build_dir" && timeout -k 30 "$phase_limit" ctest --output-on-failure -j "$cores" "$@") \
        >"$ctest_log" 2>&1; then
    mapfile -t entries < <(awk '/tests FAILED:/ { on = 1; next } on && / - / { sub(/^[ \t]*[0-9]+ - /, ""); sub(/ \(.*$/, ""); print }' "$ctest_log")
    ((${#entries[@]})) || entries=("(ctest failed without a failed entry; see $ctest_log)")
    for entry in "${entries[@]}"; do failures+=("ctest: $entry"); done
    # Within the entries: the failed Google Test cases and the failed Vitest tests.
    while IFS= read -r name; do failures+=("  case: $name"); done < <(
      grep -a -o '^\[  FAILED  \] [A-Za-z0-9_/.]*' "$ctest_log" | sed 's/^\[  FAILED  \] //' | sort -u
      sed 's/\x1b\[[0-9;]*m//g' "$ctest_log" | grep -a -o 'FAIL  *[a-z]* *[^ ]*\.test\.ts > .*' | sed 's/^FAIL  *//' | sort -u)
  fi

  took=$((SECONDS - start))
  if ((${#failures[@]})); then
    failed_runs=$((failed_runs + 1))
    summary+=("run $run: FAILED (${took}s)")
    echo "run $run failed after ${took}s:"
    printf '  %s\n' "${failures[@]}"
  else
    summary+=("run $run: passed (${took}s)")
    echo "run $run passed in ${took}s"
  fi
done

echo "=== stress summary ==="
printf '%s\n' "${summary[@]}"
echo "logs: $logs"
((failed_runs == 0))
