#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, large enough for the editor's window. The server
# picks a free display number itself and says which once it is ready, so any number of these can
# start side by side.
set -uo pipefail
dir=$(mktemp -d)
server=
finish() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
mkfifo "$dir/ready"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/ready" >"$dir/log" 2>&1 &
server=$!
if ! read -r number <"$dir/ready" || [ -z "$number" ]; then
  echo "under-xvfb.sh: the virtual display did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
