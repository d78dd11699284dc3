#!/usr/bin/env bash
# pawnshift.exe under Wine against the Linux program on whole databases: for
# each database and each set of options, both run on their own copy of the
# database, and the .pgn, standard output, standard error, exit status and
# every file of the error database must be the same bytes.
# usage: same_bytes_check.sh LINUX_PROGRAM WINDOWS_DIR DATABASE_BASE...
# WINDOWS_DIR holds pawnshift.exe and wine-run (tests/windows/wine_tests.cmake).
set -euo pipefail
linux=$1 windows_dir=$2
shift 2
members=(bfi bgh bba bgb bma bgm lib bdy dsc ndx bic bid bim bis)
option_sets=(
  "-j 1"
  "-j 4"
  "-i -j 1"
  "-i -j 4"
  "-s -i"
  "-c auto -s -i"
  "-i -e ERRS -j 1"
  "-i -e ERRS -j 4"
  "-o - -i -s"
  "-r 7-300 -i -s -j 4"
)
work=$(mktemp -d "${TMPDIR:-/tmp}/pawnshift-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs PROGRAM... with the options in FOLDER on its copy of the database,
# leaving out, err and status there.
run_in() {
  local folder=$1
  shift
  (cd "$folder" && { "$@" >out 2>err; echo $? >status; } || true)
}

failed=0 checked=0
for base in "$@"; do
  name=$(basename "$base")
  for options in "${option_sets[@]}"; do
    for side in linux windows; do
      rm -rf "$work/$side" && mkdir -p "$work/$side"
      for member in "${members[@]}"; do cp "$base.$member" "$work/$side/"; done
    done
    # shellcheck disable=SC2086
    run_in "$work/linux" "$linux" $options "$name.bfi"
    # shellcheck disable=SC2086
    run_in "$work/windows" "$windows_dir/wine-run" "$windows_dir/pawnshift.exe" $options "$name.bfi"
    if ! difference=$(diff -r "$work/linux" "$work/windows" 2>&1); then
      echo "DIFFERENT: $name with $options"
      echo "$difference" | head -n 5
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
  done
done
echo "$checked runs compared, $failed different"
[ "$failed" -eq 0 ]
