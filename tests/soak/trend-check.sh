# shellcheck shell=bash disable=SC2034,SC2154 # sourced: harness_root and the results are the caller's
# The soak's trend check, sourced by script/soak after tests/soak/harness.sh: the
# running program on a virtual display of its own opens the trend through its menu
# ("&Edit" -> "&Trend"), which starts the window's own process, zav-trend; the window
# shows 30 days of day files (the range buttons, by keyboard) and is closed with the
# close box's message, which ends that process. The program's resident memory after the
# close may lie at most trend_limit_kib above its level before the opening, counted
# whole: heap, thread arenas and stacks, and the pages of every library or font. Needs
# Xvfb, xdotool and zav-soak-close-window (script/bootstrap installs the first two, the
# build the third).

trend_limit_kib=${ZAV_SOAK_TREND_GROWTH_KIB:-2048}
trend_display=
trend_failure=
trend_report=

# trend_tools and trend_prepare return false with the reason in trend_failure.
trend_tools() {
    local tool
    for tool in Xvfb xdotool; do
        command -v "$tool" >/dev/null || {
            trend_failure="the trend check needs $tool (script/bootstrap installs it)"
            return 1
        }
    done
    for tool in zav-soak-close-window zav-history-gen; do
        [ -x "$ZAV_BIN/$tool" ] || {
            trend_failure="the trend check needs $ZAV_BIN/$tool (built with the program)"
            return 1
        }
    done
}

# trend_prepare DATA_HOME: 30 days of day files for module 1 where the program keeps
# them, and a virtual display (no TCP listener) the program is then started on.
trend_prepare() {
    local history=$1/ZAV/history
    mkdir -p "$history"
    "$ZAV_BIN/zav-history-gen" "$history" 30 4.5 1 >"$harness_root/history-gen.log" 2>&1 || {
        trend_failure="zav-history-gen failed: $(cat "$harness_root/history-gen.log")"
        return 1
    }
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$harness_root/display" \
        >"$harness_root/xvfb.log" 2>&1 &
    harness_pids+=($!)
    local deadline=$((SECONDS + 10))
    until [ -s "$harness_root/display" ]; do
        [ $SECONDS -lt $deadline ] || {
            trend_failure="Xvfb did not start: $(cat "$harness_root/xvfb.log")"
            return 1
        }
        sleep 0.1
    done
    trend_display=:$(tr -d '\n' <"$harness_root/display")
    export DISPLAY=$trend_display
    harness_platform=xcb
}

# The first visible window of the program whose title matches; nothing after 10 s.
trend_window() { # pid title-pattern
    local tries window
    for ((tries = 0; tries < 100; tries++)); do
        window=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1)
        [ -n "$window" ] && {
            echo "$window"
            return 0
        }
        sleep 0.1
    done
    return 1
}

# Waits until the program has used less than 50 ms of CPU time in each of two seconds
# in a row (a read or drawing done, only the measuring cycles left), at most 60 s.
trend_quiet() { # pid
    local deadline=$((SECONDS + 60)) quiet=0 last now
    last=$(harness_cpu_ns "$1")
    while [ $quiet -lt 2 ] && [ $SECONDS -lt $deadline ]; do
        sleep 1
        now=$(harness_cpu_ns "$1")
        if [ $((now - last)) -lt 50000000 ]; then quiet=$((quiet + 1)); else quiet=0; fi
        last=$now
    done
}

# The trend window's process, started by the program; nothing after 10 s.
trend_process() { # pid
    local tries child
    for ((tries = 0; tries < 100; tries++)); do
        child=$(pgrep -P "$1" -x zav-trend | head -n 1)
        [ -n "$child" ] && {
            echo "$child"
            return 0
        }
        sleep 0.1
    done
    return 1
}

# The reason a step of the check failed: the program's end, else the step's own.
# Either is the check's failure, not an abrupt end of the soak.
trend_fail() { # pid reason
    if kill -0 "$1" 2>/dev/null; then
        trend_failure=$2
    else
        trend_failure="the program ended during the trend check: $2"
    fi
}

# trend_check PID CONFIG_FILE: sets trend_failure (empty when passed) and trend_report.
trend_check() {
    local pid=$1 config=$2 main child trend before open window_kib after grown
    trend_failure=''
    trend_report=''
    main=$(trend_window "$pid" '^Molvar-Temperature-Module$') || {
        trend_failure="the trend check found no main window on $trend_display"
        return
    }
    trend_quiet "$pid"
    before=$(harness_rss_kib "$pid") || {
        trend_fail "$pid" "the trend check could not read its memory before the opening"
        return
    }

    { xdotool windowfocus --sync "$main" && xdotool key --clearmodifiers alt+e &&
        sleep 0.5 && xdotool key t; } || {
        trend_fail "$pid" "the trend check could not open the menu"
        return
    }
    child=$(trend_process "$pid") || {
        trend_fail "$pid" "\"&Edit\" -> \"&Trend\" started no zav-trend"
        return
    }
    trend=$(trend_window "$child" '^Trend - ') || {
        trend_fail "$pid" "zav-trend showed no trend window"
        return
    }
    # The range buttons are one group: the arrow keys click their way to the last, 30 d.
    { xdotool windowfocus --sync "$trend" && sleep 0.5 &&
        xdotool key --delay 150 Right Right Right Right; } || {
        trend_fail "$pid" "the trend check could not choose the 30 d range"
        return
    }
    local deadline=$((SECONDS + 10))
    until grep -q '^TrendRange=720$' "$config"; do
        [ $SECONDS -lt $deadline ] || {
            trend_fail "$pid" "the trend window did not take the 30 d range"
            return
        }
        sleep 0.2
    done
    trend_quiet "$child"
    { open=$(harness_rss_kib "$pid") && window_kib=$(harness_rss_kib "$child"); } || {
        trend_fail "$pid" "the trend check could not read the memory with the trend open"
        return
    }

    "$ZAV_BIN/zav-soak-close-window" "$trend" || {
        trend_fail "$pid" "the trend check could not close the trend window"
        return
    }
    deadline=$((SECONDS + 10))
    while kill -0 "$child" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || {
            trend_fail "$pid" "the trend window closed, but its process did not end"
            return
        }
        sleep 0.2
    done
    trend_quiet "$pid"
    after=$(harness_rss_kib "$pid") || {
        trend_fail "$pid" "the trend check could not read its memory after the close"
        return
    }
    grown=$((after - before))
    trend_report="trend 30 d opened and closed: resident memory $before KiB before, $open KiB"
    trend_report+=" open, $after KiB after (the window's own process: $window_kib KiB open);"
    trend_report+=" $(printf %+d "$grown") KiB, limit +$trend_limit_kib KiB"
    [ "$grown" -le "$trend_limit_kib" ] ||
        trend_failure="the trend window left $grown KiB resident after closing (limit $trend_limit_kib KiB)"
}
