#!/usr/bin/env bash
# Runs the conformance commands of the geography and transport tables (rows
# and index of their sections) against the independently written city file.
#   conformance_tables.sh NORV_INSPECT CONFORMANCE_DIR
set -u
inspect=$1; dir=$2
sections=" city street address_elem building bld_purpose bld_name bld_info district jdstan
  map_to_street street_to_map map_to_building map_to_addrelem map_to_district map_to_jdstan
  map_to_station station_name tr_route tr_segment tr_st_dist station_to_map mapbay_to_route
  segment_to_map "
fail=0; count=0
while IFS=$'\t' read -r file words; do
  read -r -a w <<<"$words"
  case "${w[0]}" in rows|index) ;; *) continue ;; esac
  [[ "$sections" == *" ${w[1]}"[[:space:]]* ]] || continue
  count=$((count + 1))
  if ! "$inspect" "${w[0]}" "$dir/city/ref.vldat" "${w[@]:1}" 2>&1 | cmp -s - "$dir/city/expected/$file"; then
    echo "FAIL: norv-inspect $words"; fail=$((fail + 1))
  fi
done <"$dir/city/expected/commands.tsv"
echo "$count commands, $fail failed"
[ $count -gt 0 ] && [ $fail -eq 0 ]
