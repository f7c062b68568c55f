#!/bin/sh
# Stands in for the program and ends on its own after two seconds, with status 3.
sleep 2
exit 3
