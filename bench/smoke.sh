#!/usr/bin/env bash
# Regression fingerprint of the converter: generates the small benchmark
# database, converts it, and compares checksums of the database, the .pgn
# and standard output with bench/expected_checksums.txt. Any change to what
# the program writes changes a checksum; see that file for how to update it.
#
# usage: smoke.sh [--update] MAKE_BENCH_DB PAWNSHIFT WORK_DIR [CORPUS_DIR]
# Exit status 0 when all match, 1 on a mismatch, a failed run or a missing
# corpus.
set -euo pipefail

update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
if [ $# -lt 3 ]; then
  echo "usage: $0 [--update] MAKE_BENCH_DB PAWNSHIFT WORK_DIR [CORPUS_DIR]" >&2
  exit 2
fi
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
generator=$(absolute "$1")
program=$(absolute "$2")
work_dir=$3
corpus_args=()
if [ $# -ge 4 ]; then
  if [ ! -f "$4/real.bgb" ]; then
    echo "corpus not found in $4"
    exit 1
  fi
  corpus_args=(-c "$4")
fi
expected_file="$(cd "$(dirname "$0")" && pwd)/expected_checksums.txt"

expected() { awk -v key="$1" '$1 == key { print $2 }' "$expected_file"; }
games=$(expected games)

rm -rf "$work_dir"
mkdir -p "$work_dir"
cd "$work_dir"
"$generator" -n "$games" -o smoke "${corpus_args[@]}" >/dev/null
# A relative name keeps the banner, and so standard output, free of the
# build's location.
status=0
"$program" smoke.bfi >smoke.stdout || status=$?
if [ "$status" -ne 0 ]; then
  echo "pawnshift exited with status $status; last output:"
  tail -c 400 smoke.stdout
  exit 1
fi

members=(bfi bgh bba bgb bma bgm lib bdy dsc ndx bic bid bim bis)
declare -A actual
actual[database]=$(for m in "${members[@]}"; do cat "smoke.$m"; done | sha256sum | cut -d' ' -f1)
actual[pgn]=$(sha256sum <smoke.pgn | cut -d' ' -f1)
actual[stdout]=$(sha256sum <smoke.stdout | cut -d' ' -f1)

if [ "$update" -eq 1 ]; then
  awk -v db="${actual[database]}" -v pgn="${actual[pgn]}" -v out="${actual[stdout]}" '
    $1 == "database" { $2 = db } $1 == "pgn" { $2 = pgn } $1 == "stdout" { $2 = out } { print }
  ' "$expected_file" >"$expected_file.new"
  mv "$expected_file.new" "$expected_file"
  echo "updated $expected_file:"
  grep -v '^#' "$expected_file"
  exit 0
fi

mismatches=0
for key in database pgn stdout; do
  want=$(expected "$key")
  if [ "${actual[$key]}" = "$want" ]; then
    echo "$key  ${actual[$key]}  ok"
  else
    echo "$key  ${actual[$key]}  MISMATCH (expected ${want:-none})"
    mismatches=$((mismatches + 1))
  fi
done
grep -a 'of them with error' smoke.stdout || true
if [ "$mismatches" -ne 0 ]; then
  if [ "${actual[database]}" != "$(expected database)" ]; then
    echo "The generated database changed: make_bench_db no longer writes the same games."
  fi
  echo "If the change is intended, update the stored checksums (see $expected_file)."
  exit 1
fi
