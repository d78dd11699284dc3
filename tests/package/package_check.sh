#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from the release build,
# its control data and file list as they must be, and the program unpacked
# from it converting the real games byte for byte as the build's program does
# (.pgn, standard output, standard error, exit status). Exits 77 (skipped)
# when dpkg-deb, or dpkg-shlibdeps (package dpkg-dev) that CPack needs, is
# missing.
#
# usage: package_check.sh SOURCE_DIR RELEASE_DIR VERSION PAWNSHIFT REAL_GAMES_DIR [PACKAGE]
# With PACKAGE (a .deb already made, such as the one make dist puts in
# dist/), that package is checked instead of one built here.
set -uo pipefail
if [ $# -ne 5 ] && [ $# -ne 6 ]; then
  echo "usage: $0 SOURCE_DIR RELEASE_DIR VERSION PAWNSHIFT REAL_GAMES_DIR [PACKAGE]" >&2
  exit 2
fi
source_dir=$1 release_dir=$2 version=$3 program=$4 real_games=$5 given_package=${6:-}
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed - skipped"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pawnshift-package-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
if [ -n "$given_package" ]; then
  package=$given_package
else
  # The release build, as make package makes it (only what changed is rebuilt).
  if ! { cmake -S "$source_dir" -B "$release_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
         cmake --build "$release_dir" -j 4 >/dev/null &&
         (cd "$release_dir" && cpack -B "$work/cpack" >"$work/cpack.log" 2>&1); }; then
    cat "$work/cpack.log" 2>/dev/null
    echo "FAIL: the package was not built"
    exit 1
  fi
  package="$work/cpack/pawnshift_${version}_${arch}.deb"
  if [ ! -f "$package" ]; then
    ls "$work/cpack"
    echo "FAIL: no $(basename "$package")"
    exit 1
  fi
fi

info=$(dpkg-deb --info "$package")
field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = pawnshift ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The libraries the program links, as dpkg-shlibdeps names them.
for library in libc6 libstdc++6; do
  [[ ", $(field Depends)" == *", $library ("* ]] || fail "Depends lacks $library: $(field Depends)"
done
grep -q '^ Description: convert a Tesmar 1.3 chess game database to PGN$' <<<"$info" ||
  fail "no summary line in the description"
grep -q '^  Licence: MIT\.$' <<<"$info" || fail "the description names no licence"

# Exactly these files, the program executable.
contents=$(dpkg-deb --contents "$package")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$contents" | sort)
expected_files=$(printf '%s\n' ./usr/bin/pawnshift ./usr/share/doc/pawnshift/README.md \
  ./usr/share/doc/pawnshift/changelog.gz ./usr/share/doc/pawnshift/copyright \
  ./usr/share/man/man1/pawnshift.1.gz | sort)
[ "$files" = "$expected_files" ] || fail "files in the package:"$'\n'"$files"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/pawnshift$' <<<"$contents" ||
  fail "the program is not root's and executable: $(grep pawnshift$ <<<"$contents")"

root="$work/root"
dpkg-deb -x "$package" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
cmp -s "$root/usr/share/doc/pawnshift/copyright" "$source_dir/LICENSE" || fail "copyright is not LICENSE"
cmp -s "$root/usr/share/doc/pawnshift/README.md" "$source_dir/README.md" || fail "README.md differs"
gzip -dc "$root/usr/share/man/man1/pawnshift.1.gz" | cmp -s - "$source_dir/man/pawnshift.1" ||
  fail "the manual page differs"

# The real games, in the export format and in the plain one, by both programs.
convert() {  # convert NAME PROGRAM OPTION...
  local name=$1 binary=$2
  shift 2
  mkdir -p "$work/$name" && cp "$real_games"/real.* "$work/$name/" && rm -f "$work/$name"/*.jsonl
  (cd "$work/$name" && "$binary" "$@" real.bfi >stdout 2>stderr; echo $? >status)
}
for options in "" "-s"; do
  convert "unpacked$options" "$root/usr/bin/pawnshift" $options
  convert "built$options" "$program" $options
  for file in real.pgn stdout stderr status; do
    cmp -s "$work/unpacked$options/$file" "$work/built$options/$file" ||
      fail "the unpacked program's $file differs from the build's (options: '$options')"
  done
  [ -s "$work/unpacked$options/real.pgn" ] || fail "no real.pgn written (options: '$options')"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "$(basename "$package"): $(wc -l <<<"$files") files, depends on $(field Depends);" \
  "the unpacked program converts $(grep -c '^\[Event ' "$work/unpacked/real.pgn") real games as the build's does"
