#!/usr/bin/env bash
# Installs what the build, the tests and the downloads need on a Debian
# machine, only what is missing: Debian's packages with apt-get (as root),
# then the tests' npm packages at the versions their lock files pin. Run by
# `make deps` and by .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build and tests; pgn-extract is the independent PGN reader of the real-games
# test; clang and its runtime libraries build the fuzz targets; groff-base
# renders the manual page for its test; dpkg-dev's dpkg-shlibdeps finds the
# Debian package's dependencies; emscripten builds the page that converts in
# the browser, and chromium and firefox-esr run its test headless; MinGW-w64
# builds pawnshift.exe, and Wine runs the end-to-end tests against it;
# yamllint reads the host's workflows; zip and unzip make and open the
# downloads' archives.
packages=(g++ cmake make libgtest-dev libgmock-dev python3 pgn-extract clang libclang-rt-14-dev
          groff-base dpkg-dev emscripten chromium firefox-esr g++-mingw-w64-x86-64-posix wine wine64
          yamllint zip unzip git)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
# Node and npm run the strict-reader and page tests. Asked for by command,
# not by package: a Node.js build from elsewhere may carry npm and refuse
# Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The strict-reader test's chess.js, at the version its lock file pins.
if [ ! -d tests/e2e/strict-reader/node_modules ]; then
  (cd tests/e2e/strict-reader && npm ci --no-audit --no-fund)
fi

# The page test's puppeteer-core, which drives the installed chromium and
# firefox-esr and downloads no browser of its own, and axe-core.
if [ ! -d tests/web/node_modules ]; then
  (cd tests/web && npm ci --no-audit --no-fund)
fi
