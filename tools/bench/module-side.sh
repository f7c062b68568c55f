# Shell functions for the turnaround taken at the module's side, shared by script/bench
# and its tools' test: start a module double (zav-bench-module), read a client's
# turnarounds from the double's stamps, take quantiles. Source it after
# tests/soak/harness.sh, whose process list and run folder it uses.

# module_side_start NAME ADDRESS [zav-bench-module options...]: stamps in $harness_root/NAME.log
module_side_start() {
    local name=$1 address=$2
    shift 2
    harness_loopback "$address"
    "$ZAV_BIN/zav-bench-module" --listen "$address" "$@" >"$harness_root/$name.log" 2>&1 &
    harness_pids+=($!)
    harness_wait_for "$harness_root/$name.log" " LISTEN " 30 || {
        echo "zav-bench-module did not start on $address:" >&2
        cat "$harness_root/$name.log" >&2
        exit 1
    }
}

# module_side_turnarounds LOG [FROM TO]: in microseconds, sorted, one a line: from the
# moment a reply was written to the moment the next request was read, for each reply
# the client answers at once (not the greeting, not REL1, after which the pause
# follows); with FROM and TO (epoch seconds) only those wholly inside that window.
module_side_turnarounds() {
    awk -v from="${2:-0}" -v to="${3:-1e12}" '
        $2 == "TX" {
            answered = substr($4, 1, 4) ~ /^(STP1|WAR1|ALE1|SWT1|SWT2|SWT3|SST1)$/
            sent = $1 + 0
            next
        }
        $2 == "RX" {
            if (answered && sent >= from + 0 && $1 + 0 <= to + 0)
                printf "%.1f\n", ($1 - sent) * 1e6
            answered = 0
        }' "$1" | sort -n
}

# The value at a fraction of the sorted numbers on standard input (0.5: the median);
# "nan" when there are none.
module_side_quantile() {
    awk -v q="$1" '{ v[NR] = $1 } END {
        if (NR == 0) { print "nan"; exit }
        i = q * (NR - 1) + 1; lo = int(i); hi = lo < NR ? lo + 1 : lo
        print v[lo] + (i - lo) * (v[hi] - v[lo]) }'
}
