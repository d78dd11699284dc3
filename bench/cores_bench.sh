#!/usr/bin/env bash
# The program on N cores against N separate slices on the same cores: the
# program (`taskset` on N processors, its default -j, which is N there)
# converting NAME.bfi into NAME.pgn, against N copies of `pawnshift -j 1`,
# each pinned to one of the N processors and converting its own slice of
# the games (-r) into its own file, side by side. The slices write what the
# program writes, but with no order to keep between them: their time is
# what the cores and the disk can give. The two are run in turn (program,
# slices, program, ...), and each one's median is printed with their ratio,
# for the default layout and -s; at all processors the time `cp` takes to
# copy the program's .pgn is printed beside them.
#
# usage: cores_bench.sh PROGRAM NAME GAMES  (in the folder holding NAME.*)
# Environment: BENCH_RUNS (5), BENCH_CORE_SETS (the processor sets, each
# "A,B,..." or "A-B", apart by blanks; by default three pairs, then 4 and 8
# of the processors the benchmark may use, then all of them),
# BENCH_CORE_LAYOUTS ("default -s").
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM NAME GAMES" >&2
  exit 2
fi
program=$1
name=$2
games=$3
runs=${BENCH_RUNS:-5}
layouts=${BENCH_CORE_LAYOUTS:-default -s}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# A list of processors such as "0-3,6" written out one by one: "0,1,2,3,6".
spelled_out() {
  tr ',' '\n' <<<"$1" | awk -F- '{
    last = ($2 == "") ? $1 : $2
    for (c = $1; c <= last; ++c) printf "%s%d", (n++ ? "," : ""), c }'
}

# The processors this script may use.
IFS=, read -r -a allowed <<<"$(spelled_out "$(taskset -pc $$ | sed 's/.*: //')")"
if [ -n "${BENCH_CORE_SETS:-}" ]; then
  core_sets=()
  for cpus in $BENCH_CORE_SETS; do core_sets+=("$(spelled_out "$cpus")"); done
else
  core_sets=()
  # Two cores on three pairs: what a pair gives differs from pair to pair.
  for first in 0 2 4; do
    [ "${#allowed[@]}" -gt $((first + 2)) ] || continue
    core_sets+=("${allowed[first]},${allowed[first + 1]}")
  done
  for count in 4 8; do
    [ "${#allowed[@]}" -gt "$count" ] || continue
    core_sets+=("$(IFS=,; echo "${allowed[*]:0:count}")")
  done
  core_sets+=("$(IFS=,; echo "${allowed[*]}")")
fi

# One run of the program on the processors CPUS; sets `seconds`.
program_run() {
  local cpus=$1 start end
  rm -f "$name.pgn"
  start=$(now)
  taskset -c "$cpus" "$program" "${flags[@]}" "$name.bfi" >"$name.cores.stdout"
  end=$(now)
  seconds=$(elapsed "$start" "$end")
}

# One run of the slices on the processors CPUS, one each; sets `seconds`.
slices_run() {
  local cpus=$1 list=() count index first last start end status=0
  IFS=, read -r -a list <<<"$cpus"
  count=${#list[@]}
  rm -f "$name".slice*.pgn
  start=$(now)
  local pids=()
  for ((index = 0; index < count; ++index)); do
    first=$((games * index / count + 1))
    last=$((games * (index + 1) / count))
    taskset -c "${list[index]}" "$program" "${flags[@]}" -j 1 -r "$first-$last" \
      -o "$name.slice$index.pgn" "$name.bfi" >"$name.slice$index.stdout" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
  end=$(now)
  [ "$status" -eq 0 ] || { echo "a slice failed with status $status" >&2; exit 1; }
  seconds=$(elapsed "$start" "$end")
}

copy_run() {
  local start end
  rm -f "$name.copy"
  start=$(now)
  cp "$name.pgn" "$name.copy"
  end=$(now)
  seconds=$(elapsed "$start" "$end")
}

rows=()
for cpus in "${core_sets[@]}"; do
  count=$(($(tr -cd , <<<"$cpus" | wc -c) + 1))
  for layout in $layouts; do
    flags=()
    [ "$layout" = -s ] && flags=(-s)
    echo "$count cores ($cpus), $layout: the program and $count slices in turn, $runs times ..." >&2
    program_times=() slice_times=() copy_times=()
    for ((run = 1; run <= runs; ++run)); do
      program_run "$cpus"
      program_times+=("$seconds")
      slices_run "$cpus"
      slice_times+=("$seconds")
      if [ "$cpus" = "${core_sets[-1]}" ] && [ "$layout" = default ]; then
        copy_run  # the .pgn the program has just written
        copy_times+=("$seconds")
      fi
    done
    rm -f "$name".slice*.pgn "$name".slice*.stdout "$name.copy"
    program_median=$(printf '%s\n' "${program_times[@]}" | median)
    slices_median=$(printf '%s\n' "${slice_times[@]}" | median)
    row=$(awk -v c="$cpus" -v l="$layout" -v p="$program_median" -v s="$slices_median" \
      'BEGIN { printf "  %-20s %-8s program %5.2f s  slices %5.2f s  ratio %.2f", c, l, p, s, p / s }')
    if [ ${#copy_times[@]} -gt 0 ]; then
      copy_median=$(printf '%s\n' "${copy_times[@]}" | median)
      row+=$(awk -v p="$program_median" -v c="$copy_median" \
        'BEGIN { printf "  cp %.2f s, program / cp %.2f", c, p / c }')
    fi
    rows+=("$row")
    rows+=("$(printf '      runs: program %s; slices %s' "${program_times[*]}" "${slice_times[*]}")")
  done
done
echo "cores         the program (taskset on the processors, default -j) against as many -j 1"
echo "              slices side by side, one per processor; runs taken in turn, medians"
printf '%s\n' "${rows[@]}"
