#!/usr/bin/env bash
# The page's browser test: builds the page (both forms) into the test's own
# folder, writes two large databases once, then drives the page in headless
# Chromium and Firefox ESR at the same time, one process each. Skipped (77)
# when a tool is missing.
# usage: run_page_check.sh <source_dir> <pawnshift> <make_bench_db> <work_dir> [random.bfi]
set -euo pipefail
source_dir=$1 pawnshift=$2 make_bench_db=$3 work_dir=$4 random_bfi=${5:-}

for tool in emcc emcmake chromium firefox-esr node npm python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed - skipped"
    exit 77
  fi
done

# puppeteer-core and axe-core, installed by the test build (npm ci).
test_dir="$source_dir/tests/web"
for package in puppeteer-core axe-core; do
  if [ ! -d "$test_dir/node_modules/$package" ]; then
    echo "$package is not installed (npm ci in tests/web) - skipped"
    exit 77
  fi
done

# The page, built here and not in the checkout's build/web, which a user's
# own `make web` writes. Debian's emscripten needs Node's shared modules.
# Run from a test inside another make: the page's build is a make of its own.
unset MAKEFLAGS MFLAGS MAKELEVEL
mkdir -p "$work_dir"
page_dir="$work_dir/web"
export NODE_PATH=/usr/share/nodejs
if ! { emcmake cmake -S "$source_dir" -B "$work_dir/web-build" -DCMAKE_BUILD_TYPE=Release \
         -DPAWNSHIFT_WEB_DIR="$page_dir" &&
       cmake --build "$work_dir/web-build" -j 4 --target web_page; } >"$work_dir/web-build.log" 2>&1; then
  tail -n 40 "$work_dir/web-build.log"
  exit 1
fi

# Large enough that a run lasts a few seconds in the page (compared byte for
# byte), and the 1,000,000 games of the memory check.
make_database() {
  local name=$1 games=$2
  if [ ! -f "$work_dir/$name/$name.bfi" ]; then
    mkdir -p "$work_dir/$name"
    "$make_bench_db" -n "$games" -o "$work_dir/$name/$name" >/dev/null
  fi
}
make_database large 300000
make_database big 1000000

# The random-scores database of the end-to-end tests, when it was built.
[ -f "$random_bfi" ] || random_bfi=
status=0
pids=()
for engine in chromium firefox; do
  node "$test_dir/page_check.mjs" "$engine" "$page_dir" "$pawnshift" "$source_dir/tests/data/real-games" \
    "$work_dir/large/large.bfi" "$work_dir/big/big.bfi" "$work_dir/runs-$engine" $random_bfi \
    >"$work_dir/$engine.log" 2>&1 &
  pids+=($!)
done
for index in 0 1; do
  wait "${pids[$index]}" || status=1
done
cat "$work_dir/chromium.log" "$work_dir/firefox.log"
exit $status
