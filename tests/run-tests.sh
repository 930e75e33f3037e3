#!/usr/bin/env bash
# Runs one shard of a GoogleTest program in as few processes as it can: every test of the shard in one
# process, and when a test ends the process (a crash, a sanitizer's report, an exit) or hangs, that test
# fails alone and the ones after it run in a new process.
#
#   run-tests.sh <program> <shard> <shards> <log>
#
# The shard is every <shards>-th test of the program's list from the <shard>-th on (from 0), of the
# tests GTEST_FILTER selects when it is set. A test that starts nothing new for VELMORA_TEST_HANG_LIMIT
# seconds (600 unless set) counts as hung and is ended. The whole output goes to <log>; the
# standard output gets each failed test's own output, one line of totals, and a line for each failed
# test ("FAILED: Suite.name") and each skipped one ("SKIPPED: Suite.name: why", also at the end of
# <log>). A skipped test counts apart from the passed ones. The status is 0 when no test failed.
set -uo pipefail
program=$1 shard=$2 shards=$3 log=$4
limit=${VELMORA_TEST_HANG_LIMIT:-600}
mkdir -p "$(dirname "$log")"
: >"$log"

# The program's tests in its own order: "Suite." lines followed by indented names (with a comment after
# "#" for parameterised tests).
tests=()
suite=
listing=$("$program" --gtest_list_tests 2>&1) || { echo "$listing"; echo "run-tests.sh: $program could not list its tests"; exit 1; }
index=0
while IFS= read -r line; do
  line=${line%%#*}
  line=${line%"${line##*[![:space:]]}"}
  [ -z "$line" ] && continue
  if [[ $line != " "* ]]; then
    suite=$line
  else
    name=${line##* }
    [ $((index % shards)) -eq "$shard" ] && tests+=("$suite$name")
    index=$((index + 1))
  fi
done <<<"$listing"
[ ${#tests[@]} -eq 0 ] && { echo "no tests in this shard"; exit 0; }

failed=()
skipped=()
passed=0
next=0
# The output of one process. (No EXIT trap removes it: the subshells of the watcher below could run
# such a trap as they end, and remove it while the program writes it.)
part=$log.part

# Prints why a test skipped, on one line: the message after its "file:line: Skipped" line in $part, up
# to its result.
skipReason() {
  awk -v name="$1" '$0 ~ /^\[ RUN      \] / { on = $4 == name; next }
                    on && /^\[  SKIPPED \] / { exit }
                    on && /: Skipped$/ { reading = 1; next }
                    reading && NF { why = why (why == "" ? "" : " ") $0 }
                    END { print why == "" ? "(no reason given)" : why }' "$part"
}

# Prints the lines of $part that belong to one test, from its start to its result.
showTest() {
  awk -v name="$1" '$0 ~ /^\[ RUN      \] / && $4 == name { on = 1 }
                    on { print }
                    on && /^\[  (FAILED|     OK|SKIPPED) / && ($4 == name || $4 == name ",") { exit }' "$part"
}

while [ "$next" -lt ${#tests[@]} ]; do
  filter=$(IFS=:; echo "${tests[*]:next}")
  "$program" --gtest_filter="$filter" >"$part" 2>&1 &
  pid=$!
  # A watcher ends the process when no new test has started for the limit. Its naps are children it
  # ends as it is ended, and it holds none of the shard's output open: a sleep left behind would keep
  # a pipe to ctest open for its rest.
  (
    nap() { sleep "$1" & napping=$!; wait "$napping"; }
    trap 'kill "${napping:-}" 2>/dev/null; exit 0' TERM
    started=-1
    since=$SECONDS
    while nap $((limit < 10 ? 1 : 5)); do
      now=$(grep -c '^\[ RUN      \] ' "$part")
      if [ "$now" != "$started" ]; then
        started=$now
        since=$SECONDS
      elif [ $((SECONDS - since)) -ge "$limit" ]; then
        : >"$part.hung"
        kill -ABRT "$pid" 2>/dev/null
        nap 5
        kill -KILL "$pid" 2>/dev/null
        exit
      fi
    done
  ) </dev/null >/dev/null 2>&1 &
  watcher=$!
  wait "$pid"
  status=$?
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  hung=
  [ -e "$part.hung" ] && hung=1 && rm -f "$part.hung"
  cat "$part" >>"$log"

  # What each test that started came to.
  open=
  last=
  before=${#failed[@]}
  while IFS= read -r line; do
    case $line in
      "[ RUN      ] "*) open=${line#"[ RUN      ] "} ;;
      "[       OK ] "*)
        [ -n "$open" ] && passed=$((passed + 1)) && last=$open
        open= ;;
      "[  SKIPPED ] "*)
        if [ -n "$open" ]; then
          skipped+=("$open: $(skipReason "$open")")
          last=$open
        fi
        open= ;;
      "[  FAILED  ] "*" ("*" ms)")
        if [ -n "$open" ]; then
          failed+=("$open")
          showTest "$open"
          last=$open
        fi
        open= ;;
    esac
  done <"$part"

  if [ -n "$open" ]; then
    # The process ended (or hung) inside this test: it fails, and the tests after it run anew.
    if [ -n "$hung" ]; then
      failed+=("$open (hung: nothing new for $limit s)")
    else
      failed+=("$open (ended the program with status $status)")
    fi
    showTest "$open"
    echo "    (the program ended here, status $status)"
    last=$open
  elif ! grep -q '^\[==========\] .* ran\.' "$part" || { [ "$status" -ne 0 ] && [ ${#failed[@]} -eq "$before" ]; }; then
    # Nothing was running, yet the program ended before its summary, or failed with every test passed:
    # at its start, between two tests or at its end (a leak report, a crash in a destructor).
    failed+=("$(basename "$program") outside its tests (status $status${last:+, after $last})")
    tail -n 60 "$part"
    grep -q '^\[==========\] .* ran\.' "$part" && break
  else
    break
  fi
  [ -z "$last" ] && break
  for i in "${!tests[@]}"; do
    [ "${tests[$i]}" = "$last" ] && next=$((i + 1))
  done
done

# The processor time of everything the shard started, user and system, in seconds ("times" in this
# shell: in a subshell it would see none of it).
times >"$part"
cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$part")
rm -f "$part" "$part.hung"
echo "$passed passed, ${#skipped[@]} skipped, ${#failed[@]} failed of ${#tests[@]}, $cpu s of processor time (the whole output: $log)" | tee -a "$log"
for f in "${failed[@]}"; do
  echo "FAILED: $f"
done
for s in "${skipped[@]}"; do
  echo "SKIPPED: $s"
done | tee -a "$log"
[ ${#failed[@]} -eq 0 ]
