#!/usr/bin/env bash
# The manual page renders without a single warning: groff, with every warning
# on, must print nothing at all. Exits 77 (skipped) when groff is missing.
#
# usage: render_check.sh MAN_PAGE
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 MAN_PAGE" >&2
  exit 2
fi
if ! command -v groff >/dev/null; then
  echo "groff is not installed - skipped"
  exit 77
fi
output=$(groff -man -ww -z "$1" 2>&1)
status=$?
if [ -n "$output" ] || [ "$status" -ne 0 ]; then
  printf '%s\n' "$output"
  echo "groff -man -ww -z $1: status $status"
  exit 1
fi
