#!/usr/bin/env bash
# Stands in for a service that loses a file descriptor every second and never closes it.
while :; do
    exec {fd}</dev/null
    sleep 1
done
