#!/usr/bin/env bash
# Stands in for a service whose loop stalls once: zavd, stopped for twenty seconds twelve
# seconds after its start. Called as zavd is, --config FILE.
"$ZAV_BIN/zavd" "$@" &
pid=$!
trap 'kill "$pid"' TERM
trap 'kill -HUP "$pid"' HUP
sleep 12
kill -STOP "$pid"
sleep 20
kill -CONT "$pid"
# A signal ends a wait early: wait again until zavd has ended.
while kill -0 "$pid" 2>/dev/null; do wait "$pid"; done
