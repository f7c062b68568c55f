#!/usr/bin/env bash
# fleet-reference.sh BIN_DIR: the bench's fleet reference against a zav-sim fleet of
# three. Each module gets the program's exchanges, the settings after the greeting on
# the next tick, cycles nine ticks apart, END at the end; an address range leaving
# 127.0.0.0/8 is refused before any socket is made.
set -euo pipefail
export ZAV_BIN=$1
. "$(dirname "$0")/harness.sh"
harness_init fleet-reference
fail() {
    echo "FAIL: $*"
    exit 1
}

harness_start_sim fleet 127.0.26.1 --count 3
"$ZAV_BIN/zav-bench-fleet-reference" --from 127.0.26.1 --count 3 --seconds 11 \
    >"$harness_root/reference.log" 2>&1 ||
    fail "the reference ended with status $?: $(cat "$harness_root/reference.log")"
cycles=$(awk '$2 == "CYCLES" { print $3 }' "$harness_root/reference.log")
[ "${cycles:-0}" -eq 9 ] || fail "${cycles:-no} cycles of three modules in 11 s, not 9"
for i in 1 2 3; do
    module=127.0.26.$i
    harness_wait_for "$harness_root/fleet.log" "^[^ ]* $module CLOSE " 5 || fail "$module saw no close"
    requests=$(awk -v m="$module" '$2 == m && $3 == "RX" { printf "%s ", $4 }' "$harness_root/fleet.log")
    cycle="GETSWT100000 GETSWT200000 GETSWT300000 GETSST100000 GETREL100000"
    [ "$requests" = "GETSTP100000 GETWAR100000 GETALE100000 $cycle $cycle $cycle END " ] ||
        fail "$module was asked: $requests"
    # Greeting to settings one tick, cycle start to cycle start nine.
    awk -v m="$module" '
        function secs(t) { return substr(t, 12, 2) * 3600 + substr(t, 15, 2) * 60 + substr(t, 18) }
        $2 == m && $3 == "TX" && $4 == "ZAV1" { greeted = secs($1) }
        $2 == m && $3 == "RX" && $4 == "GETSTP100000" { d = secs($1) - greeted
            if (d < 0.3 || d > 0.55) bad = bad " settings " d " s after the greeting" }
        $2 == m && $3 == "RX" && $4 == "GETSWT100000" { t = secs($1)
            if (last != "" && (t - last < 4.45 || t - last > 4.55)) bad = bad " cycles " t - last " s apart"
            last = t }
        END { if (bad) print bad; exit (bad != "") }' "$harness_root/fleet.log" >"$harness_root/verdict" ||
        fail "$module:$(cat "$harness_root/verdict")"
done

status=0
timeout 5 "$ZAV_BIN/zav-bench-fleet-reference" --from 127.255.255.254 --count 2 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the reference took a range leaving 127.0.0.0/8 (status $status)"
status=0
timeout 5 "$ZAV_BIN/zav-bench-fleet-reference" --from 10.1.2.3 --count 1 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the reference took an address off loopback (status $status)"
echo "fleet reference: $cycles cycles of three modules, each in the program's order and ticks"
