#!/usr/bin/env bash
# Stands in for a service that polls every module of the random-fault fleet but its
# last: the bench's fleet reference on all the others. Called as zavd is, --config FILE.
config=$2
first=$(awk -F= '/^address=/ { print $2; exit }' "$config")
count=$(grep -c '^\[module\.random' "$config")
exec "$ZAV_BIN/zav-bench-fleet-reference" --from "$first" --count $((count - 1)) --seconds 600
