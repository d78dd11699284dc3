#!/usr/bin/env bash
# pawnshift.exe under Wine against the Linux program on the benchmark's
# database: the two run in turn, each several times, at -j 1 and at the
# default -j, and the ratios of their median times are printed. Run by
# run_bench.sh when Wine is there; on its own:
#
# usage: wine_bench.sh BUILD_DIR   (holding pawnshift and bench/make_bench_db)
# Environment: WINE_BENCH_GAMES (1000000, as make bench), WINE_BENCH_RUNS (5), BENCH_DATA_DIR
# (build/bench), WINE_BENCH_CPUS (a taskset list both programs are pinned
# to; none by default), WINDOWS_EXE (build/windows/pawnshift.exe, built
# with make windows when missing).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$build_dir/pawnshift
generator=$build_dir/bench/make_bench_db
games=${WINE_BENCH_GAMES:-1000000}
runs=${WINE_BENCH_RUNS:-5}
data_dir=${BENCH_DATA_DIR:-build/bench}
case $data_dir in /*) ;; *) data_dir=$root/$data_dir ;; esac
windows_exe=${WINDOWS_EXE:-$root/build/windows/pawnshift.exe}
pinning=()
[ -n "${WINE_BENCH_CPUS:-}" ] && pinning=(taskset -c "$WINE_BENCH_CPUS")

for tool in "$program" "$generator" wine wineserver; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$windows_exe" ] || make -C "$root" windows >/dev/null
mkdir -p "$data_dir"
data_dir=$(cd "$data_dir" && pwd)
name=$data_dir/wine$games
if [ ! -f "$name.bfi" ] || [ "$generator" -nt "$name.bfi" ]; then
  "$generator" -n "$games" -o "$name" >/dev/null
fi

# Wine's own prefix and server folder for the benchmark, one server for all
# the runs, ended when the script ends.
export WINEPREFIX=$root/build/wine-bench/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
wine_tmp=$root/build/wine-bench/server
mkdir -p "$WINEPREFIX" "$wine_tmp"
TMPDIR=$wine_tmp wineserver -p </dev/null >/dev/null 2>&1
trap 'TMPDIR=$wine_tmp wineserver -k 2>/dev/null || true; TMPDIR=$wine_tmp wineserver -w 2>/dev/null || true; rm -rf "$wine_tmp"' EXIT
TMPDIR=$wine_tmp wine cmd /c exit </dev/null >/dev/null 2>&1

# Seconds of one run of COMMAND... on the database; the .pgn is removed first.
seconds_of() {
  rm -f "$name.pgn"
  local start end
  start=$(date +%s.%N)
  TMPDIR=$wine_tmp "${pinning[@]}" "$@" "$name.bfi" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Wine against Linux: $games games, $runs runs each in turn${WINE_BENCH_CPUS:+, pinned to $WINE_BENCH_CPUS}"
for jobs in 1 default; do
  jobs_option=()
  [ "$jobs" = default ] || jobs_option=(-j "$jobs")
  linux_times=() wine_times=()
  for ((run = 1; run <= runs; ++run)); do
    linux_times+=("$(seconds_of "$program" "${jobs_option[@]}")")
    wine_times+=("$(seconds_of wine "$windows_exe" "${jobs_option[@]}")")
  done
  linux=$(printf '%s\n' "${linux_times[@]}" | median)
  windows=$(printf '%s\n' "${wine_times[@]}" | median)
  awk -v j="$jobs" -v l="$linux" -v w="$windows" 'BEGIN {
    printf "  -j %-8s Linux %.2f s, Wine %.2f s: %.2f times\n", j, l, w, w / l }'
done
rm -f "$name.pgn"
