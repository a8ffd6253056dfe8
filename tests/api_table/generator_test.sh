#!/usr/bin/env bash
# The header generator on damaged tables: each is refused with its file,
# line and fault on standard error, exit status 1, and no header is written;
# the tree's own table gives the three files.
#   generator_test.sh PYTHON SOURCE_DIR
set -uo pipefail
python=$1 src=$2
gen=$src/api/sdk/generate_norv_core.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
lib='library NorvCore {7AA02C95-0B4A-43AA-92D8-BA40511A7F3F} 3.0 1033 "NorvCore 3.0 Type Library"'
# name|table text after the library line|expected message
cases=(
  "unknown line|interface IA {00000000-0000-0000-0000-000000000001} IUnknown|t.table:2: unknown line"
  "bad member|interface IA {00000000-0000-0000-0000-000000000001} : IUnknown\n  fetch X()|t.table:3: bad member"
  "unknown type|interface IA {00000000-0000-0000-0000-000000000001} : IUnknown\n  get X() -> quad|t.table: IA.get_X: unknown type quad"
  "unknown base|interface IA {00000000-0000-0000-0000-000000000001} : IB|IA derives from unknown IB"
  "member twice|interface IA {00000000-0000-0000-0000-000000000001} : IUnknown\n  get X() -> long\n  get X() -> long|IA has get_X twice"
  "circle of bases|interface IA {00000000-0000-0000-0000-000000000001} : IB\ninterface IB {00000000-0000-0000-0000-000000000002} : IA|circle of bases"
  "bad parameter|interface IA {00000000-0000-0000-0000-000000000001} : IUnknown\n  method M(long a b)|bad parameter"
  "no library|interface IA {00000000-0000-0000-0000-000000000001} : IUnknown|no library line"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name body want <<<"$c"
  dir=$work/${name// /_}
  mkdir -p "$dir"
  if [ "$name" = "no library" ]; then
    printf '%b\n' "$body" >"$dir/t.table"
  else
    printf '%s\n%b\n' "$lib" "$body" >"$dir/t.table"
  fi
  (cd "$dir" && "$python" "$gen" t.table out) >"$dir/stdout" 2>"$dir/stderr"
  rc=$?
  if [ $rc -ne 1 ] || ! grep -qF -- "$want" "$dir/stderr" || [ -e "$dir/out/api/sdk/norv_core.h" ]; then
    echo "FAIL $name: status $rc, stderr: $(cat "$dir/stderr")" >&2
    status=1
  fi
done
if ! "$python" "$gen" "$src/api/sdk/norv_core.table" "$work/good" ||
   [ ! -s "$work/good/api/sdk/norv_core.h" ] || [ ! -s "$work/good/api/sdk/norv_core_library.inc" ] ||
   [ ! -s "$work/good/api/sdk/norv_core_layout.inc" ]; then
  echo "FAIL the tree's table gives no header" >&2
  status=1
fi
exit $status
