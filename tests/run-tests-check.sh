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

# expect <what to misbehave> <status> <totals line> <failed test>...
expect() {
  local what=$1 status=$2 totals=$3
  shift 3
  VELMORA_RUNNER_CHECK=$what VELMORA_TEST_HANG_LIMIT=10 "$runner" "$program" 0 1 "$log" >"$log.out" 2>&1
  local got=$?
  local ok=true
  [ "$got" -eq "$status" ] || ok=false
  grep -q "^$totals, " "$log.out" || ok=false
  for name in "$@"; do
    grep -q "^FAILED: RunnerCheck\.$name\b" "$log.out" || ok=false
  done
  [ "$(grep -c '^FAILED: ' "$log.out")" -eq $# ] || ok=false
  if ! $ok; then
    echo "with '$what': expected status $status, '$totals' and failures: $*; got status $got:"
    cat "$log.out"
    problems=$((problems + 1))
  fi
}

expect none 0 "6 passed, 0 failed of 6"
expect fail 1 "5 passed, 1 failed of 6" fails
expect crash 1 "5 passed, 1 failed of 6" crashes
expect crash,fail,hang 1 "3 passed, 3 failed of 6" crashes fails hangs
expect exit 1 "5 passed, 1 failed of 6" exits

# Shards split the list between them: every test runs in exactly one.
for shard in 0 1 2; do
  "$runner" "$program" "$shard" 3 "$log" >"$log.out" 2>&1 || { echo "shard $shard failed:"; cat "$log.out"; problems=$((problems + 1)); }
  grep -q "^2 passed, 0 failed of 2, " "$log.out" || { echo "shard $shard:"; cat "$log.out"; problems=$((problems + 1)); }
done

# Nothing the runner started holds its output once it has ended: a pipe to ctest stays open until
# the last writer goes, and ctest waits for it (a watcher's sleep left behind held it for seconds).
VELMORA_RUNNER_CHECK=none VELMORA_TEST_HANG_LIMIT=10 "$runner" "$program" 0 1 "$log" >"$log.out" 2>&1
holders=$(find /proc/[0-9]*/fd -lname "$log.out" 2>/dev/null)
[ -z "$holders" ] || { echo "still open after the runner ended: $holders"; problems=$((problems + 1)); }

[ "$problems" -eq 0 ] && echo "run-tests.sh handles every way a test can end"
[ "$problems" -eq 0 ]
