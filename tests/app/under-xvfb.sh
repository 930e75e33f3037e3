#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, large enough for the editor's window. Each takes a
# free display number from 1000 up: away from :0, which the framework takes when DISPLAY is unset,
# and from the numbers below 1000 that the tests name as displays that are not there. A number in use
# makes the server refuse to start and the next is tried, so any number of these run side by side.
set -uo pipefail
dir=$(mktemp -d)
server=
finish() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
mkfifo "$dir/ready"
for try in $(seq 20); do
  number=$((1000 + RANDOM % 900))
  # The server writes its number to the pipe once it takes connections; one that could not start
  # closes the pipe having written nothing.
  Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/ready" >"$dir/log" 2>&1 &
  server=$!
  if read -r ready <"$dir/ready" && [ "$ready" = "$number" ]; then
    DISPLAY=":$number" "$@"
    exit
  fi
  wait "$server" 2>/dev/null
  server=
done
echo "under-xvfb.sh: no virtual display would start:" >&2
cat "$dir/log" >&2
exit 1
