#!/usr/bin/env bash
# Stands in for a program that leaks: it grows by about 1 MiB every second.
block=$(printf '%*s' 1048576 '')
data=
while :; do
    data+=$block
    sleep 1
done
