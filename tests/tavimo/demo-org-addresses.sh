#!/usr/bin/env bash
# The demo organisation started again over its folder takes the addresses of its last run, so
# that a device enrolled then finds its services: the name server (on the registrar's
# address) and each user's provisioning address (on the enrolment server's port) stay.
#
#   demo-org-addresses.sh DEMO_ORG_PROGRAM
set -euo pipefail
program=${1:?the demo organisation program}
folder=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap cleanup EXIT

# Runs the demo until it is ready and keeps the addresses it printed in the file named.
run() {
    "$program" "$folder" alice bob >"$folder/out" 2>"$folder/log" &
    pid=$!
    for _ in $(seq 1200); do
        if grep -qx ready "$folder/out"; then
            grep -E '^(nameserver|invitation) ' "$folder/out" >"$folder/$1"
            kill "$pid"
            wait "$pid" || true
            pid=
            return
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the demo organisation ended before it was ready:" >&2
            cat "$folder/log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "the demo organisation was not ready within two minutes" >&2
    exit 1
}

run first
run second
if ! diff "$folder/first" "$folder/second"; then
    echo "the second run took other addresses" >&2
    exit 1
fi
