#!/bin/sh
# Compiles a precompiled header (the command after the checkout's path), then writes the checksum
# that ccache hashes in the header's place: the compile command and the contents of every file the
# header was made from, with the checkout's path taken out. The header itself names the checkout's
# files, so without this no other checkout's objects could come from the cache.
set -eu
checkout=$1
shift
"$@"

out= depfile= previous=
for argument in "$@"; do
  case $previous in
    -o) out=$argument ;;
    -MF) depfile=$argument ;;
  esac
  previous=$argument
done
case $out in
  *.pch) ;;
  *) exit 0 ;;
esac

# Written aside and renamed: a checksum is never seen half-written or older than its header.
{
  printf '%s\n' "$@" | sed "s|$checkout||g"
  sed -e 's/\\$//' -e 's/^[^:]*://' "$depfile" | tr ' ' '\n' | grep -v '^$' | sort -u \
    | xargs sha256sum | sed "s|$checkout||g"
} | sha256sum >"$out.sum.new"
mv -f "$out.sum.new" "$out.sum"
