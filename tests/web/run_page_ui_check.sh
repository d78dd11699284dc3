#!/usr/bin/env bash
# What a user meets on the page, in each browser engine named (Chromium and
# Firefox ESR unless named), side by side: builds the page into this test's
# own folder (make web with its folders, racing with no other build), then
# drives it. Skipped (77) when a tool is missing.
# usage: run_page_ui_check.sh <source_dir> <pawnshift> <make_names_db> <work_dir> [engine...]
set -euo pipefail
source_dir=$1 pawnshift=$2 make_names_db=$3 work_dir=$4
shift 4
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox)
browsers=()
for engine in "${engines[@]}"; do
  case $engine in
    firefox) browsers+=(firefox-esr) ;;
    *) browsers+=("$engine") ;;
  esac
done

for tool in emcc "${browsers[@]}" node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed - skipped"
    exit 77
  fi
done

test_dir="$source_dir/tests/web"
if [ ! -d "$test_dir/node_modules/puppeteer-core" ]; then
  echo "puppeteer-core is not installed (npm ci in tests/web) - skipped"
  exit 77
fi

# Run from a test inside another make: the page's build is a make of its own.
unset MAKEFLAGS MFLAGS MAKELEVEL
mkdir -p "$work_dir"
if ! make -C "$source_dir" web JOBS=4 WEB_BUILD_DIR="$work_dir/web-build" WEB_DIR="$work_dir/web" \
    >"$work_dir/web-build.log" 2>&1; then
  tail -n 40 "$work_dir/web-build.log"
  exit 1
fi

status=0
pids=()
for engine in "${engines[@]}"; do
  node "$test_dir/page_ui_check.mjs" "$work_dir/web" "$pawnshift" "$make_names_db" \
    "$source_dir/tests/data/real-games" "$source_dir/examples" "$work_dir/runs-$engine" "$engine" \
    >"$work_dir/$engine.log" 2>&1 &
  pids+=($!)
done
for index in "${!engines[@]}"; do
  wait "${pids[$index]}" || status=1
  echo "--- ${engines[$index]}"
  cat "$work_dir/${engines[$index]}.log"
done
exit $status
