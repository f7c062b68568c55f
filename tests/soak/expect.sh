#!/usr/bin/env bash
# expect.sh STATUS PATTERN COMMAND...: runs the command, shows its output, and passes
# only when it ends with that exit status and a line of its output matches the
# (extended) pattern; and another line EXPECT_ALSO, when set.
set -uo pipefail
want=$1 pattern=$2
shift 2
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$want" ]; then
    echo "expect: exit status $status, wanted $want"
    exit 1
fi
for wanted in "$pattern" ${EXPECT_ALSO:+"$EXPECT_ALSO"}; do
    if ! grep -Eq -- "$wanted" <<<"$output"; then
        echo "expect: no line matches: $wanted"
        exit 1
    fi
done
