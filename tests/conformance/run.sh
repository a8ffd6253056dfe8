#!/usr/bin/env bash
# Runs the conformance commands whose first word is WORD against the
# independently written city file and compares the output byte for byte.
#   run.sh NORV_INSPECT CONFORMANCE_DIR WORD
set -u
inspect=$1; dir=$2; word=$3
city="$dir/city/ref.vldat"
expected="$dir/city/expected"
fail=0; count=0
while IFS=$'\t' read -r file words; do
  [ -z "$file" ] && continue
  read -r -a w <<<"$words"
  [ "${w[0]}" = "$word" ] || continue
  count=$((count + 1))
  out=$(mktemp)
  "$inspect" "${w[0]}" "$city" "${w[@]:1}" >"$out" 2>"$out.err"
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL ($rc): norv-inspect $words: $(cat "$out.err")"; fail=$((fail + 1))
  elif ! cmp -s "$out" "$expected/$file"; then
    echo "FAIL: norv-inspect $words differs from $file:"; diff "$out" "$expected/$file" | head -20
    fail=$((fail + 1))
  fi
  rm -f "$out" "$out.err"
done <"$expected/commands.tsv"
echo "$word: $count commands, $fail failed"
[ $count -gt 0 ] && [ $fail -eq 0 ]
