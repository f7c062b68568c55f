#!/usr/bin/env bash
# Stands in for a service that polls the random-fault fleet and none of the modules
# without faults: the bench's fleet reference on the former. Called as zavd is.
config=$2
first=$(awk -F= '/^address=/ { print $2; exit }' "$config")
count=$(grep -c '^\[module\.random' "$config")
trap '' HUP
exec "$ZAV_BIN/zav-bench-fleet-reference" --from "$first" --count "$count" --seconds 600
