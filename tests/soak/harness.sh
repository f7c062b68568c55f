# Shell functions shared by script/bench and script/soak: start the module emulator,
# the timing relay and the program the way every measurement does, read a process's
# CPU time and resident memory, and stop what was started. Source it; needs bash,
# coreutils and procps only.
#
# The program always runs from a temporary program folder holding a copy of the
# executable (Log.txt lands there), with fresh XDG_CONFIG_HOME and XDG_RUNTIME_DIR,
# a settings store seeded with the loopback address it is to use and the offscreen
# platform, so it never goes near its built-in LAN address.

harness_pids=()
harness_root=

harness_init() {
    harness_root=$(mktemp -d "${TMPDIR:-/tmp}/zav-$1.XXXXXX")
    trap harness_cleanup EXIT
    trap 'exit 130' INT TERM
}

# Asks every process started here to end (the program runs its unload on SIGTERM),
# gives them five seconds, then ends the rest for good.
harness_cleanup() {
    local pid tries
    for pid in "${harness_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${harness_pids[@]}"; do
        for ((tries = 0; tries < 50; tries++)); do
            harness_alive "$pid" || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$harness_root" ] && [ -z "${ZAV_KEEP_RUN:-}" ]; then
        rm -rf "$harness_root"
    elif [ -n "$harness_root" ]; then
        echo "run files kept in $harness_root"
    fi
}

# Only 127.0.0.0/8: the bench and the soak talk to this machine alone.
harness_loopback() {
    [[ $1 =~ ^127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$ ]] || {
        echo "not a loopback address: $1" >&2
        exit 2
    }
}

# Waits until a line of the file matches the pattern; false after the time-out.
harness_wait_for() { # file pattern seconds
    local deadline=$((SECONDS + $3))
    until grep -q -- "$2" "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# harness_start_sim NAME ADDRESS [emulator options...]: traffic in $harness_root/NAME.log
harness_start_sim() {
    local name=$1 address=$2
    shift 2
    harness_loopback "$address"
    "$ZAV_BIN/zav-sim" --listen "$address" "$@" </dev/null >"$harness_root/$name.log" 2>&1 &
    harness_pids+=($!)
    harness_wait_for "$harness_root/$name.log" " LISTEN " 30 || {
        echo "zav-sim did not start on $address:" >&2
        cat "$harness_root/$name.log" >&2
        exit 1
    }
}

# harness_start_relay NAME LISTEN_ADDRESS MODULE_ADDRESS: stamps in $harness_root/NAME.log
harness_start_relay() {
    harness_loopback "$2"
    harness_loopback "$3"
    "$ZAV_BIN/zav-bench-relay" --listen "$2" --to "$3" >"$harness_root/$1.log" 2>&1 &
    harness_pids+=($!)
    harness_wait_for "$harness_root/$1.log" " LISTEN " 30 || {
        echo "zav-bench-relay did not start on $2:" >&2
        cat "$harness_root/$1.log" >&2
        exit 1
    }
}

# harness_copy_plugins FOLDER
# What the program starts or loads when used (the trend window's program, the
# publishers' plugin), from the folder of the program measured, beside its copy in
# FOLDER, as an install puts them; a stand-in program (the soak's own tests) has none.
harness_copy_plugins() {
    local from plugin
    from=$(dirname "${ZAV_PROGRAM:-$ZAV_BIN/zav}")
    for plugin in zav-trend zav-publish.so; do
        if [ -e "$from/$plugin" ]; then
            cp "$from/$plugin" "$1/"
        fi
    done
}

# harness_start_zav NAME ADDRESS [program arguments...]
# The platform is offscreen unless harness_platform names another (xcb on a display of
# the caller's).
# Sets zav_pid, zav_started ($EPOCHREALTIME just before the start) and zav_dir.
harness_start_zav() {
    local name=$1 address=$2
    shift 2
    harness_loopback "$address"
    zav_dir=$harness_root/$name
    mkdir -p "$zav_dir/program" "$zav_dir/config/ZAV" "$zav_dir/runtime"
    chmod 700 "$zav_dir/runtime"
    cp "${ZAV_PROGRAM:-$ZAV_BIN/zav}" "$zav_dir/program/zav"
    harness_copy_plugins "$zav_dir/program"
    printf '[Settings]\nNew=1\nZAV=1\nMehide=0\nAutostart=0\nEinheit=0\n\n[ZAV1]\nIP=%s\nAlias=ZAV 1\n' \
        "$address" >"$zav_dir/config/ZAV/ZAV.conf"
    zav_started=$EPOCHREALTIME
    XDG_CONFIG_HOME=$zav_dir/config XDG_RUNTIME_DIR=$zav_dir/runtime XDG_DATA_HOME=$zav_dir/data QT_QPA_PLATFORM=${harness_platform:-offscreen} \
        "$zav_dir/program/zav" "$@" </dev/null >"$zav_dir/output.txt" 2>&1 &
    zav_pid=$!
    harness_pids+=($zav_pid)
}

# The times a client began its measuring cycles (its first request of each), one a line,
# from a timing relay's log.
harness_cycle_starts() { # relay-log
    awk '$2 == "RX" && $4 == "GETSWT100000" { print $1 }' "$1"
}

# Alive means running: a child that has ended stays a zombie until it is waited for.
harness_alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# CPU time (user + system, all threads) in clock ticks, from /proc/PID/stat.
harness_cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat") || return 1
    stat=${stat##*) }
    local -a f
    read -r -a f <<<"$stat"
    echo $((f[11] + f[12]))
}

# CPU time in nanoseconds as the scheduler counts it (the first field of each
# thread's schedstat), finer than clock ticks for a process that is mostly asleep.
# Empty where the kernel does not keep it.
harness_cpu_ns() {
    # A thread that ends between the listing and the reading is no failure.
    { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } |
        awk '{ ns += $1 } END { if (NR) printf "%.0f\n", ns }'
}

# Resident memory (VmRSS) in KiB.
harness_rss_kib() {
    awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"
}
