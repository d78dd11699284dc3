#!/usr/bin/env bash
# The page's browser test: builds the page (make web), writes a large
# database once, then drives the page in headless Chromium. Skipped (77)
# when a tool is missing.
# usage: run_page_check.sh <source_dir> <pawnshift> <make_bench_db> <work_dir> [random.bfi]
set -euo pipefail
source_dir=$1 pawnshift=$2 make_bench_db=$3 work_dir=$4 random_bfi=${5:-}

for tool in emcc chromium node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed - skipped"
    exit 77
  fi
done

# Run from a test inside another make: the page's build is a make of its own.
unset MAKEFLAGS MFLAGS MAKELEVEL
mkdir -p "$work_dir"
if ! make -C "$source_dir" web JOBS=4 >"$work_dir/web-build.log" 2>&1; then
  tail -n 40 "$work_dir/web-build.log"
  exit 1
fi

# puppeteer-core, installed by the test build (npm ci).
test_dir="$source_dir/tests/web"
if [ ! -d "$test_dir/node_modules/puppeteer-core" ]; then
  echo "puppeteer-core is not installed (npm ci in tests/web) - skipped"
  exit 77
fi

# Large enough that a run lasts a few seconds in the page.
large="$work_dir/large/large"
if [ ! -f "$large.bfi" ]; then
  mkdir -p "$work_dir/large"
  "$make_bench_db" -n 300000 -o "$large"
fi

# The random-scores database of the end-to-end tests, when it was built.
[ -f "$random_bfi" ] || random_bfi=
exec node "$test_dir/page_check.mjs" "$source_dir/build/web" "$pawnshift" \
  "$source_dir/tests/data/real-games" "$large.bfi" "$work_dir/runs" $random_bfi
