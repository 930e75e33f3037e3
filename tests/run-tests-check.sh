#!/usr/bin/env bash
# Checks tests/run-tests.sh on a program whose tests crash, fail, hang or end the program when asked:
# each such test fails alone, and every other test still runs.
#   run-tests-check.sh <runner_check program>
set -uo pipefail
runner="$(dirname "$0")/run-tests.sh"
program=$1
dir=$(mktemp -d "$PWD/runner-check.XXXXXX")
log=$dir/log
trap 'rm -rf "$dir"' EXIT
problems=0

# expect <what to misbehave> <status> <totals line> <failed or skipped test>...
# A test named "skips" is expected among the skipped ones, with its reason; the others among the failed.
expect() {
  local what=$1 status=$2 totals=$3
  shift 3
  VELMORA_RUNNER_CHECK=$what VELMORA_TEST_HANG_LIMIT=10 "$runner" "$program" 0 1 "$log" >"$log.out" 2>&1
  local got=$?
  local ok=true failures=0 skips=0
  [ "$got" -eq "$status" ] || ok=false
  grep -q "^$totals, " "$log.out" || ok=false
  for name in "$@"; do
    if [ "$name" = skips ]; then
      grep -qx "SKIPPED: RunnerCheck\.skips: skipped as asked, over two lines" "$log.out" || ok=false
      grep -qx "SKIPPED: RunnerCheck\.skips: skipped as asked, over two lines" "$log" || ok=false
      skips=$((skips + 1))
    else
      grep -q "^FAILED: RunnerCheck\.$name\b" "$log.out" || ok=false
      failures=$((failures + 1))
    fi
  done
  [ "$(grep -c '^FAILED: ' "$log.out")" -eq "$failures" ] || ok=false
  [ "$(grep -c '^SKIPPED: ' "$log.out")" -eq "$skips" ] || ok=false
  if ! $ok; then
    echo "with '$what': expected status $status, '$totals' and failed or skipped: $*; got status $got:"
    cat "$log.out"
    problems=$((problems + 1))
  fi
}

expect none 0 "7 passed, 0 skipped, 0 failed of 7"
expect fail 1 "6 passed, 0 skipped, 1 failed of 7" fails
expect crash 1 "6 passed, 0 skipped, 1 failed of 7" crashes
expect crash,fail,hang 1 "4 passed, 0 skipped, 3 failed of 7" crashes fails hangs
expect exit 1 "6 passed, 0 skipped, 1 failed of 7" exits
# A skipped test is no failure, but it is counted and named apart from the passed ones.
expect skip 0 "6 passed, 1 skipped, 0 failed of 7" skips
expect skip,crash 1 "5 passed, 1 skipped, 1 failed of 7" skips crashes

# Shards split the list between them: every test runs in exactly one.
for shard in 0 1 2; do
  count=$((shard == 0 ? 3 : 2))
  "$runner" "$program" "$shard" 3 "$log" >"$log.out" 2>&1 || { echo "shard $shard failed:"; cat "$log.out"; problems=$((problems + 1)); }
  grep -q "^$count passed, 0 skipped, 0 failed of $count, " "$log.out" || { echo "shard $shard:"; cat "$log.out"; problems=$((problems + 1)); }
done

# Nothing the runner started holds its output once it has ended: a pipe to ctest stays open until
# the last writer goes, and ctest waits for it (a watcher's sleep left behind held it for seconds).
VELMORA_RUNNER_CHECK=none VELMORA_TEST_HANG_LIMIT=10 "$runner" "$program" 0 1 "$log" >"$log.out" 2>&1
holders=$(find /proc/[0-9]*/fd -lname "$log.out" 2>/dev/null)
[ -z "$holders" ] || { echo "still open after the runner ended: $holders"; problems=$((problems + 1)); }

[ "$problems" -eq 0 ] && echo "run-tests.sh handles every way a test can end"
[ "$problems" -eq 0 ]
