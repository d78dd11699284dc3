#!/usr/bin/env bash
# The benchmark behind `make bench`: converts a generated million-game
# database several times and prints games/s, MB/s of PGN, peak RSS (also for
# 10,000 and 100,000 games, to show memory stays flat), instructions per
# game under callgrind, and checksums of the .pgn and standard output so an
# optimisation can be checked for unchanged output.
#
# usage: run_bench.sh BUILD_DIR   (holding pawnshift and bench/make_bench_db)
# Environment: BENCH_GAMES (1000000), BENCH_RUNS (5), BENCH_DATA_DIR
# (build/bench), BENCH_CALLGRIND (1; 0 skips the callgrind run),
# BENCH_TWO_CPUS (the two processors of the two-core runs, "A,B"; the first
# two the benchmark may use by default), BENCH_CORES (1; 0 skips the runs
# against separate slices, bench/cores_bench.sh, which has settings of its
# own).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
bench_dir=$(cd "$(dirname "$0")" && pwd)
program=$build_dir/pawnshift
generator=$build_dir/bench/make_bench_db
games=${BENCH_GAMES:-1000000}
runs=${BENCH_RUNS:-5}
data_dir=${BENCH_DATA_DIR:-build/bench}
use_callgrind=${BENCH_CALLGRIND:-1}
slice_games=100000
small_games=10000
members=(bfi bgh bba bgb bma bgm lib bdy dsc ndx bic bid bim bis)

for tool in "$program" "$generator" /usr/bin/time sha256sum; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$data_dir"
cd "$data_dir"

game_count_of() { od -An -t u4 -j 49 -N 4 "$1.bfi" | tr -d ' '; }

# Writes NAME.* with COUNT games unless a complete copy from the current
# generator is already there.
ensure_database() {
  local name=$1 count=$2 member
  local fresh=1
  for member in "${members[@]}"; do
    if [ ! -f "$name.$member" ] || [ "$generator" -nt "$name.$member" ]; then fresh=0; fi
  done
  if [ "$fresh" -eq 1 ] && [ "$(game_count_of "$name")" = "$count" ]; then return; fi
  local start end
  start=$(date +%s.%N)
  "$generator" -n "$count" -o "$name" >/dev/null
  end=$(date +%s.%N)
  awk -v n="$name" -v c="$count" -v a="$start" -v b="$end" \
    'BEGIN { printf "generated %s.*: %d games in %.2f s\n", n, c, b - a }'
}

# Converts NAME once into NAME.pgn and NAME.stdout, with the options in
# `options` (an array, empty by default); sets `seconds` (wall clock) and
# `peak` (KiB). A failed run ends the benchmark. Each run writes a
# new .pgn, as a first conversion does: the one of the run before is removed
# first, unless the second argument is "overwrite". (Truncating a large file
# the run has just written makes the kernel free its cached pages at the
# open, and ext4 flushes the file rewritten from empty at the close: about
# half a second for the million games' 650 MB, reported apart.)
convert_timed() {
  local name=$1 status=0
  [ "${2:-}" = overwrite ] || rm -f "$name.pgn"
  /usr/bin/time -f '%e %M' -o "$name.time" "${pinning[@]}" "$program" "${options[@]}" "$name.bfi" \
    >"$name.stdout" ||
    status=$?
  if [ "$status" -ne 0 ]; then
    echo "pawnshift $name.bfi failed with status $status:" >&2
    tail -c 300 "$name.stdout" >&2
    exit 1
  fi
  read -r seconds peak <"$name.time"
}

options=()
pinning=()  # taskset and its processors, for the runs pinned to one or two

# Converts NAME `runs` times with `options`; sets `median_of_runs`.
median_of() {
  local name=$1 list=() run
  for ((run = 1; run <= runs; ++run)); do
    convert_timed "$name"
    list+=("$seconds")
  done
  median_of_runs=$(printf '%s\n' "${list[@]}" | median)
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
group() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }

ensure_database big "$games"
ensure_database slice100k "$slice_games"
ensure_database slice10k "$small_games"

echo "converting big.bfi ($games games) $runs times ..."
times=() peaks=()
for ((run = 1; run <= runs; ++run)); do
  convert_timed big
  times+=("$seconds")
  peaks+=("$peak")
  echo "  run $run: $seconds s, peak RSS $peak KiB"
done
convert_timed big overwrite
overwrite_seconds=$seconds
echo "  once more over the last run's .pgn: $overwrite_seconds s"
grep -aq ' 0 of them with error' big.stdout || echo "WARNING: games with error, see $data_dir/big.stdout"
median_seconds=$(printf '%s\n' "${times[@]}" | median)
peak_big=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
pgn_bytes=$(stat -c %s big.pgn)
convert_timed slice100k
peak_slice=$peak
convert_timed slice10k
peak_small=$peak

instructions=""
standard_instructions=""
if [ "$use_callgrind" = 1 ] && command -v valgrind >/dev/null; then
  echo "callgrind over slice100k.bfi ($slice_games games) ..."
  # On one thread, so that the count is the conversion's own work.
  one_thread_option=()
  "$program" -h 2>/dev/null | grep -q -- '-j jobs' && one_thread_option=(-j 1)
  valgrind --tool=callgrind --callgrind-out-file=slice100k.callgrind \
    "$program" "${one_thread_option[@]}" slice100k.bfi >slice100k.callgrind.stdout 2>slice100k.callgrind.log
  instructions=$(awk '$1 == "totals:" || $1 == "summary:" { print $2; exit }' slice100k.callgrind)
  # The same with -s, for the cost of the full rules and the export layout.
  valgrind --tool=callgrind --callgrind-out-file=slice100k-s.callgrind \
    "$program" -s "${one_thread_option[@]}" slice100k.bfi >slice100k.callgrind.stdout 2>slice100k.callgrind.log
  standard_instructions=$(awk '$1 == "totals:" || $1 == "summary:" { print $2; exit }' slice100k-s.callgrind)
fi

pgn_sum=$(sha256sum <big.pgn | cut -d' ' -f1)
stdout_sum=$(sha256sum <big.stdout | cut -d' ' -f1)
previous=""
[ -f checksums.last ] && previous=$(cat checksums.last)
echo "$games $pgn_sum $stdout_sum" >checksums.last

# The same games in the PGN standard's export format (-s).
echo "converting big.bfi with -s $runs times ..."
options=(-s)
median_of big
standard_seconds=$median_of_runs
standard_sum=$(sha256sum <big.pgn | cut -d' ' -f1)
options=()

# Threads, when the program has -j: each count's median, its speed-up over
# one thread and its output's checksum, which must not change; and the time
# that cp takes to copy the .pgn on the same disk, the floor of any run.
thread_rows=()
copy_seconds=""
if "$program" -h 2>/dev/null | grep -q -- '-j jobs'; then
  one_thread=""
  for jobs in 1 2 4 8; do
    echo "converting big.bfi with -j $jobs $runs times ..."
    options=(-j "$jobs")
    median_of big
    if [ -z "$one_thread" ]; then
      one_thread=$median_of_runs
      one_thread_peak_big=$peak
      convert_timed slice10k
      one_thread_peak_small=$peak
    fi
    same=same
    [ "$(sha256sum <big.pgn | cut -d' ' -f1)" = "$pgn_sum" ] || same=DIFFERENT
    thread_rows+=("$(awk -v j="$jobs" -v s="$median_of_runs" -v one="$one_thread" -v same="$same" \
      'BEGIN { printf "  -j %-2d  %6.2f s  speed-up %5.2f (%.2f per thread)  output %s", j, s, one / s, one / s / j, same }')")
  done
  # -s on one thread against one thread without it, the two taken in turn
  # (-j 1, -s -j 1, -j 1, ...), so that a drift of the machine's speed
  # falls on both alike: each one's median, and the median of the pairs' ratios.
  plain_times=() standard_times=() pair_ratios=()
  for ((run = 1; run <= runs; ++run)); do
    options=(-j 1)
    convert_timed big
    plain_seconds=$seconds
    options=(-s -j 1)
    convert_timed big
    plain_times+=("$plain_seconds")
    standard_times+=("$seconds")
    pair_ratios+=("$(awk -v s="$seconds" -v d="$plain_seconds" 'BEGIN { printf "%.4f", s / d }')")
  done
  plain_in_turn=$(printf '%s\n' "${plain_times[@]}" | median)
  standard_one_thread=$(printf '%s\n' "${standard_times[@]}" | median)
  standard_pair_ratio=$(printf '%s\n' "${pair_ratios[@]}" | median)
  options=()
  copies=()
  for ((run = 1; run <= runs; ++run)); do
    rm -f big.copy
    start=$(date +%s.%N)
    cp big.pgn big.copy
    end=$(date +%s.%N)
    copies+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  done
  rm -f big.copy
  copy_seconds=$(printf '%s\n' "${copies[@]}" | median)
fi

# Two cores, as on a small laptop: the default -j (one thread per processor
# it may use: two) and -s on two processors, each against -j 1 on the first
# of them alone.
two_core_rows=()
if "$program" -h 2>/dev/null | grep -q -- '-j jobs' && command -v taskset >/dev/null; then
  two_cpus=${BENCH_TWO_CPUS:-$(taskset -pc $$ | sed 's/.*: //' | awk -F, '{
    for (i = 1; i <= NF && n < 2; ++i) {
      split($i, r, "-"); last = (r[2] == "") ? r[1] : r[2]
      for (c = r[1]; c <= last && n < 2; ++c) cpu[n++] = c
    }
    if (n == 2) print cpu[0] "," cpu[1] }')}
  if [ -n "$two_cpus" ]; then
    for standard in no yes; do
      flags=()
      [ "$standard" = yes ] && flags=(-s)
      echo "converting big.bfi ${flags[*]:+${flags[*]} }-j 1 on processor ${two_cpus%%,*}, then on $two_cpus, $runs times each ..."
      pinning=(taskset -c "${two_cpus%%,*}")
      options=("${flags[@]}" -j 1)
      median_of big
      one_core=$median_of_runs
      one_core_sum=$(sha256sum <big.pgn | cut -d' ' -f1)
      pinning=(taskset -c "$two_cpus")
      options=("${flags[@]}")
      median_of big
      same=same
      [ "$(sha256sum <big.pgn | cut -d' ' -f1)" = "$one_core_sum" ] || same=DIFFERENT
      two_core_rows+=("$(awk -v f="${flags[*]:-default}" -v one="$one_core" -v two="$median_of_runs" -v same="$same" \
        'BEGIN { printf "  %-8s  -j 1 on one %5.2f s   on two %5.2f s   speed-up %.2f  output %s", f, one, two, one / two, same }')")
    done
    pinning=()
    options=()
  fi
fi

# The program on N cores against N separate programs on the same cores.
cores_report=""
if [ "${BENCH_CORES:-1}" = 1 ] && "$program" -h 2>/dev/null | grep -q -- '-j jobs' &&
  command -v taskset >/dev/null; then
  cores_report=$("$bench_dir/cores_bench.sh" "$program" big "$games")
fi

{
  echo
  echo "== pawnshift benchmark: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
  echo "database      $data_dir/big.bfi: $(group "$games") games, $(awk -v b="$(stat -c %s big.bgb)" 'BEGIN { printf "%.1f", b / 1e6 }') MB of scores"
  echo "runs          ${times[*]} s (median $median_seconds s), each to a new .pgn"
  echo "              $overwrite_seconds s overwriting the .pgn of the run before"
  awk -v g="$games" -v s="$median_seconds" -v b="$pgn_bytes" 'BEGIN {
    printf "speed         %.0f games/s, %.1f MB/s of PGN (%.1f MB written)\n", g / s, b / s / 1e6, b / 1e6 }'
  awk -v a="$peak_small" -v b="$peak_slice" -v c="$peak_big" -v n="$(group "$games")" 'BEGIN {
    printf "peak RSS      10,000 games: %.1f MiB   100,000 games: %.1f MiB   %s games: %.1f MiB\n", a / 1024, b / 1024, n, c / 1024 }'
  awk -v s="$standard_seconds" -v d="$median_seconds" 'BEGIN {
    printf "-s            %.2f s median, %.2f times the default run\n", s, s / d }'
  echo "-s sha256     $standard_sum"
  if [ ${#thread_rows[@]} -gt 0 ]; then
    awk -v a="$one_thread_peak_small" -v c="$one_thread_peak_big" -v n="$(group "$games")" 'BEGIN {
      printf "peak RSS -j 1 10,000 games: %.1f MiB   %s games: %.1f MiB\n", a / 1024, n, c / 1024 }'
    awk -v s="$standard_one_thread" -v d="$plain_in_turn" -v r="$standard_pair_ratio" 'BEGIN {
      printf "-s -j 1       %.2f s median, %.2f times -j 1 taken in turn with it (%.2f s; median of the pairs: %.2f)\n", s, s / d, d, r }'
    echo "threads       (the default -j is one per processor: $(nproc) here)"
    printf '%s\n' "${thread_rows[@]}"
    awk -v c="$copy_seconds" -v d="$median_seconds" 'BEGIN {
      printf "cp of .pgn    %.2f s median; the default run takes %.2f times as long\n", c, d / c }'
  fi
  if [ ${#two_core_rows[@]} -gt 0 ]; then
    echo "two cores     (taskset -c $two_cpus; the default -j there is 2)"
    printf '%s\n' "${two_core_rows[@]}"
  fi
  [ -z "$cores_report" ] || echo "$cores_report"
  if [ -n "$instructions" ]; then
    awk -v i="$instructions" -v g="$slice_games" 'BEGIN {
      printf "instructions  %.0f per game (callgrind, -j 1, %d games, %.3g in all)\n", i / g, g, i }'
    awk -v i="$standard_instructions" -v d="$instructions" -v g="$slice_games" 'BEGIN {
      printf "              %.0f per game with -s, %.2f times the default\n", i / g, i / d }'
  fi
  echo "pgn sha256    $pgn_sum"
  echo "stdout sha256 $stdout_sum"
  if [ -n "$previous" ]; then
    if [ "$previous" = "$games $pgn_sum $stdout_sum" ]; then
      echo "              output unchanged since the last bench run"
    elif [ "${previous%% *}" = "$games" ]; then
      echo "              OUTPUT CHANGED since the last bench run"
    fi
  fi
  if [ -n "$instructions" ] && command -v callgrind_annotate >/dev/null; then
    echo "top functions by own instructions (callgrind_annotate $data_dir/slice100k.callgrind):"
    callgrind_annotate slice100k.callgrind 2>/dev/null |
      grep -E '^ *[0-9,]+ +\( *[0-9.]+%\) ' | grep -v 'PROGRAM TOTALS' | head -15 |
      sed -e 's/ \[[^]]*\]$//' -e 's/???://' -e 's/^/  /'
  fi
} | tee report.txt
if command -v wine >/dev/null; then "$(git -C "$build_dir" rev-parse --show-toplevel)/bench/wine_bench.sh" "$build_dir"; fi
