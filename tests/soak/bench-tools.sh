#!/usr/bin/env bash
# bench-tools.sh BIN_DIR: the bench's timing relay, raw client and Qt clients against zav-sim,
# and its module double. Every chunk passes the relay both ways, in order and stamped in
# order; each client runs its cycles and ends with END; the turnaround taken at the
# double's side holds what a client adds and nothing of the double's own answer time; no
# tool takes an address off this machine. Nothing here is a speed: a loaded machine only
# makes things later, so the checks are of order, of lower bounds, and of a known delay
# being seen; the figures are script/bench's.
set -euo pipefail
export ZAV_BIN=$1
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/../../tools/bench/module-side.sh"
harness_init bench-tools
fail() {
    echo "FAIL: $*"
    exit 1
}

harness_start_sim sim 127.0.0.155
harness_start_relay relay 127.0.0.154 127.0.0.155
"$ZAV_BIN/zav-bench-floor" --to 127.0.0.154 --period-ms 100 --seconds 1 >"$harness_root/floor.log" ||
    fail "the raw client ended with status $?: $(cat "$harness_root/floor.log")"
cycles=$(awk '$2 == "CYCLES" { print $3 }' "$harness_root/floor.log")
[ "${cycles:-0}" -ge 2 ] || fail "only ${cycles:-no} cycles in one second at 100 ms"
harness_wait_for "$harness_root/sim.log" " CLOSE " 30 || fail "the emulator saw no close"
# The relay logs a chunk after passing it on, so the emulator's close can come first.
harness_wait_for "$harness_root/relay.log" " CLOSE " 30 || fail "the relay saw no close"

# What the emulator received and sent is what the relay passed on, chunk for chunk.
sim_rx=$(awk '$2 == "RX" { print $3 }' "$harness_root/sim.log")
sim_tx=$(awk '$2 == "TX" { print $3 }' "$harness_root/sim.log")
relay_rx=$(awk '$2 == "RX" { print $4 }' "$harness_root/relay.log")
relay_tx=$(awk '$2 == "TX" { print $4 }' "$harness_root/relay.log")
[ "$sim_rx" = "$relay_rx" ] || fail "requests differ: $(diff <(echo "$sim_rx") <(echo "$relay_rx"))"
[ "$sim_tx" = "$relay_tx" ] || fail "replies differ: $(diff <(echo "$sim_tx") <(echo "$relay_tx"))"
[ "$(head -n 1 <<<"$relay_rx")" = GETSTP100000 ] || fail "the first request is not GETSTP100000"
[ "$(tail -n 1 <<<"$relay_rx")" = END ] || fail "the last request is not END"
[ "$(grep -c '^GETREL100000$' <<<"$relay_rx")" -eq "$cycles" ] || fail "REL1 requests != cycles"
awk '$1 + 0 < last { bad = 1 } { last = $1 + 0 } END { exit bad }' "$harness_root/relay.log" ||
    fail "the relay's stamps go backwards"

# The minimal Qt client makes the same chain through its own relay.
harness_start_sim qt-sim 127.0.0.176
harness_start_relay qt-relay 127.0.0.175 127.0.0.176
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$harness_root \
    "$ZAV_BIN/zav-bench-qtclient" --to 127.0.0.175 --period-ms 100 --seconds 1 \
    >"$harness_root/qtclient.log" 2>&1 ||
    fail "the Qt client ended with status $?: $(cat "$harness_root/qtclient.log")"
qt_cycles=$(awk '$2 == "CYCLES" { print $3 }' "$harness_root/qtclient.log")
[ "${qt_cycles:-0}" -ge 2 ] || fail "the Qt client made only ${qt_cycles:-no} cycles in one second"
harness_wait_for "$harness_root/qt-sim.log" " CLOSE " 30 || fail "the Qt client's emulator saw no close"
harness_wait_for "$harness_root/qt-relay.log" " CLOSE " 30 || fail "the Qt client's relay saw no close"
qt_rx=$(awk '$2 == "RX" { print $4 }' "$harness_root/qt-relay.log")
[ "$(head -n 4 <<<"$qt_rx" | tr '\n' ' ')" = "GETSTP100000 GETWAR100000 GETALE100000 GETSWT100000 " ] ||
    fail "the Qt client's chain starts $(head -n 4 <<<"$qt_rx" | tr '\n' ' ')"
[ "$(tail -n 1 <<<"$qt_rx")" = END ] || fail "the Qt client's last request is not END"
[ "$(grep -c '^GETREL100000$' <<<"$qt_rx")" -eq "$qt_cycles" ] || fail "Qt client: REL1 requests != cycles"

# --first-cycle-at: one cycle after the settings, the next at that moment, then one every
# period from it. Never before its moment; a period of 500 ms leaves a loaded machine
# half of it to start a cycle late, while a cycle a period off stands out.
first_cycle_at() { # name relay-address emulator-address command...
    local name=$1 starts at
    harness_start_sim "$name-sim" "$3"
    harness_start_relay "$name-relay" "$2" "$3"
    at=$(awk -v now="$EPOCHREALTIME" 'BEGIN { printf "%.6f", now + 2 }')
    "${@:4}" --to "$2" --period-ms 500 --seconds 4 --first-cycle-at "$at" \
        >"$harness_root/$name.log" 2>&1 ||
        fail "$name ended with status $?: $(cat "$harness_root/$name.log")"
    harness_wait_for "$harness_root/$name-relay.log" " CLOSE " 30 || fail "$name: the relay saw no close"
    starts=$(harness_cycle_starts "$harness_root/$name-relay.log")
    awk -v at="$at" 'NR == 1 && $1 >= at { bad = "the first cycle waited" }
        NR == 2 && ($1 < at || $1 >= at + 0.25) { bad = "the second cycle began at " $1 - at }
        NR == 3 && ($1 < at + 0.5 || $1 >= at + 0.75) { bad = "the third began at " $1 - at }
        END { if (NR < 3) bad = NR " cycles"; if (bad) print bad; exit (bad != "") }' \
        <<<"$starts" >"$harness_root/$name.verdict" ||
        fail "$name, first cycle at $at: $(cat "$harness_root/$name.verdict")"
}
first_cycle_at floor-at 127.0.0.181 127.0.0.182 "$ZAV_BIN/zav-bench-floor"
first_cycle_at qt-at 127.0.0.183 127.0.0.184 env QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$harness_root" "$ZAV_BIN/zav-bench-qtclient"

# The module double: the raw client twice at once, once as it is and once busy for a
# known time before each request. The double answers 2 ms after each request, and none
# of that is in the turnaround: the lean client's shortest is under it. Every turnaround
# of the busy client holds at least the busy time (enough to fail the bench's 1.3 at
# once); how much more is the machine's load.
busy_us=300
module_side_start lean-module 127.0.0.177
module_side_start busy-module 127.0.0.178
"$ZAV_BIN/zav-bench-floor" --to 127.0.0.177 --period-ms 20 --seconds 2 >"$harness_root/lean.log" 2>&1 &
lean_pid=$!
"$ZAV_BIN/zav-bench-floor" --to 127.0.0.178 --period-ms 20 --seconds 2 --busy-us "$busy_us" \
    >"$harness_root/busy.log" 2>&1 ||
    fail "the busy raw client ended with status $?: $(cat "$harness_root/busy.log")"
wait "$lean_pid" || fail "the raw client ended with status $?: $(cat "$harness_root/lean.log")"
for name in lean busy; do
    harness_wait_for "$harness_root/$name-module.log" " CLOSE " 30 || fail "$name: the double saw no close"
    rx=$(awk '$2 == "RX" { print $4 }' "$harness_root/$name-module.log")
    [ "$(head -n 1 <<<"$rx")" = GETSTP100000 ] || fail "$name: the first request is not GETSTP100000"
    [ "$(tail -n 1 <<<"$rx")" = END ] || fail "$name: the last request is not END"
    n=$(awk '$2 == "CYCLES" { print $3 }' "$harness_root/$name.log")
    [ "${n:-0}" -ge 2 ] || fail "$name: only ${n:-no} cycles in two seconds at 20 ms"
    [ "$(grep -c '^GETREL100000$' <<<"$rx")" -eq "$n" ] || fail "$name: REL1 requests != cycles"
    # From each request read to its answer written: the double's own time, 2 ms, never
    # less; later only by the load, so the median is held to a bound far above it.
    answers=$(awk '$2 == "RX" { read = $1 + 0; next }
        $2 == "TX" && read { printf "%.1f\n", ($1 - read) * 1e6; read = 0 }' \
        "$harness_root/$name-module.log" | sort -n)
    least=$(module_side_quantile 0 <<<"$answers")
    middle=$(module_side_quantile 0.5 <<<"$answers")
    awk -v least="$least" -v middle="$middle" 'BEGIN { exit !(least >= 1995 && middle <= 50000) }' ||
        fail "$name: answers came from $least us after their request, the median $middle us, not 2 ms"
done
lean=$(module_side_turnarounds "$harness_root/lean-module.log" | module_side_quantile 0.5)
busy=$(module_side_turnarounds "$harness_root/busy-module.log" | module_side_quantile 0.5)
lean_least=$(module_side_turnarounds "$harness_root/lean-module.log" | module_side_quantile 0)
busy_least=$(module_side_turnarounds "$harness_root/busy-module.log" | module_side_quantile 0)
[ "$(module_side_turnarounds "$harness_root/lean-module.log" | grep -c .)" -ge 10 ] ||
    fail "fewer than 10 turnarounds of the raw client"
awk -v least="$lean_least" 'BEGIN { exit !(least < 1995) }' ||
    fail "the raw client's shortest turnaround is $lean_least us: the double's 2 ms are in it"
awk -v least="$busy_least" -v b="$busy_us" 'BEGIN { exit !(least >= b) }' ||
    fail "busy for $busy_us us before each request, the shortest turnaround is $busy_least us"

# The minimal Qt client on a plain socket makes the same chain against a double.
module_side_start plain-module 127.0.0.179
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$harness_root \
    "$ZAV_BIN/zav-bench-qtclient" --to 127.0.0.179 --socket plain --period-ms 100 --seconds 1 \
    >"$harness_root/plain.log" 2>&1 ||
    fail "the plain-socket Qt client ended with status $?: $(cat "$harness_root/plain.log")"
plain_cycles=$(awk '$2 == "CYCLES" { print $3 }' "$harness_root/plain.log")
[ "${plain_cycles:-0}" -ge 2 ] || fail "the plain-socket Qt client made only ${plain_cycles:-no} cycles"
harness_wait_for "$harness_root/plain-module.log" " CLOSE " 30 || fail "the plain client's double saw no close"
plain_rx=$(awk '$2 == "RX" { print $4 }' "$harness_root/plain-module.log")
[ "$(head -n 4 <<<"$plain_rx" | tr '\n' ' ')" = "GETSTP100000 GETWAR100000 GETALE100000 GETSWT100000 " ] ||
    fail "the plain client's chain starts $(head -n 4 <<<"$plain_rx" | tr '\n' ' ')"
[ "$(tail -n 1 <<<"$plain_rx")" = END ] || fail "the plain client's last request is not END"
[ "$(grep -c '^GETREL100000$' <<<"$plain_rx")" -eq "$plain_cycles" ] ||
    fail "plain client: REL1 requests != cycles"
status=0
timeout 5 "$ZAV_BIN/zav-bench-qtclient" --to 127.0.0.179 --socket raw --seconds 1 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the Qt client took an unknown socket kind (status $status)"

# Off this machine: refused before any socket is made.
status=0
timeout 5 "$ZAV_BIN/zav-bench-relay" --listen 127.0.0.156 --to 10.1.2.3 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the relay took a module address off loopback (status $status)"
status=0
timeout 5 "$ZAV_BIN/zav-bench-floor" --to 0.0.0.0 --seconds 1 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the raw client took an address off loopback (status $status)"
status=0
timeout 5 "$ZAV_BIN/zav-bench-qtclient" --to 10.1.2.3 --seconds 1 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the Qt client took an address off loopback (status $status)"
status=0
timeout 5 "$ZAV_BIN/zav-bench-module" --listen 10.1.2.3 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "the module double took an address off loopback (status $status)"
echo "bench tools: $cycles cycles through the relay, traffic identical on both sides; Qt client" \
    "$qt_cycles cycles, on a plain socket $plain_cycles; turnaround at the double $lean us," \
    "busy for $busy_us us $busy us"
