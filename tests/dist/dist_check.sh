#!/usr/bin/env bash
# The downloads that make dist writes, each as a user gets it: SHA256SUMS
# that sha256sum -c accepts; exactly the expected files; the source archive
# holding what git holds; the Debian package passing the package test's
# checks; the one-file page converting when opened from disk and the served
# page's zip unpacking to a page that converts (dist_page_check.mjs); and the
# Windows zip holding the program, which converts the real games under Wine
# as the Linux program does.
#
# usage: dist_check.sh SOURCE_DIR DIST_DIR VERSION PAWNSHIFT
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 SOURCE_DIR DIST_DIR VERSION PAWNSHIFT" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) dist=$(cd "$2" && pwd) version=$3 program=$(realpath "$4")
real_games="$source_dir/tests/data/real-games"
work=$(mktemp -d "${TMPDIR:-/tmp}/pawnshift-dist-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
html="pawnshift-$version.html"
web_zip="pawnshift-$version-web.zip"
deb="pawnshift_${version}_${arch}.deb"
source_tar="pawnshift-$version.tar.gz"
windows_zip="pawnshift-$version-windows-x86_64.zip"

# Exactly these files, each in SHA256SUMS, whose sums hold.
expected=$(printf '%s\n' "$html" "$web_zip" "$deb" "$source_tar" "$windows_zip" SHA256SUMS | sort)
present=$(cd "$dist" && ls -1 | sort)
[ "$present" = "$expected" ] || fail "files in $dist:"$'\n'"$present"
summed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)
[ "$summed" = "$(grep -vx SHA256SUMS <<<"$expected")" ] || fail "SHA256SUMS names:"$'\n'"$summed"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "sha256sum -c SHA256SUMS"

# The source: every file git holds at the archived commit, under one folder.
in_archive=$(tar -tzf "$dist/$source_tar" | grep -v '/$' | sort)
in_git=$(git -C "$source_dir" ls-tree -r --name-only HEAD | sed "s|^|pawnshift-$version/|" | sort)
[ "$in_archive" = "$in_git" ] || fail "$source_tar does not hold what git holds"

# The Debian package, held to the package test's checks.
bash "$source_dir/tests/package/package_check.sh" "$source_dir" "$source_dir/build/release" "$version" \
  "$program" "$real_games" "$dist/$deb" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; fail "$deb fails the package checks"; }

# The page in both its forms, opened as a user opens them.
mkdir -p "$work/web"
if ! unzip -q "$dist/$web_zip" -d "$work/web"; then
  fail "$web_zip does not unpack"
elif ! node "$source_dir/tests/dist/dist_page_check.mjs" "$dist/$html" "$work/web" "$program" \
       "$real_games" "$work/page" >"$work/page.log" 2>&1; then
  cat "$work/page.log"
  fail "the page in $html or $web_zip does not convert"
else
  cat "$work/page.log"
fi

# The Windows program: the files of its zip, and under Wine the real games'
# .pgn, standard output, standard error and status as the Linux program's.
windows_folder="pawnshift-$version-windows-x86_64"
listed=$(unzip -Z1 "$dist/$windows_zip" | grep -v '/$' | sort)
expected_windows=$(printf "$windows_folder/%s\n" pawnshift.exe README.md LICENSE pawnshift.txt | sort)
[ "$listed" = "$expected_windows" ] || fail "files in $windows_zip:"$'\n'"$listed"
if command -v wine >/dev/null; then
  unzip -q "$dist/$windows_zip" -d "$work/windows"
  # A prefix and a server folder of this check's own, made by a first
  # program whose notes are not the converter's; Wine's own notes silenced.
  export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  export TMPDIR="$work/wine-server"
  mkdir -p "$TMPDIR"
  wine cmd /c exit </dev/null >"$work/prefix.log" 2>&1 || { cat "$work/prefix.log"; fail "no Wine prefix"; }
  for name in linux windows; do
    mkdir -p "$work/$name" && cp "$real_games"/real.* "$work/$name/"
  done
  (cd "$work/linux" && "$program" -s -c auto real.bfi >stdout 2>stderr; echo $? >status)
  (cd "$work/windows" && wine "$work/windows/$windows_folder/pawnshift.exe" -s -c auto real.bfi \
     >stdout 2>stderr; echo $? >status)
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  for file in real.pgn stdout stderr status; do
    cmp -s "$work/linux/$file" "$work/windows/$file" ||
      fail "pawnshift.exe's $file under Wine differs from the Linux program's"
  done
else
  echo "wine is not installed: the Windows program was not run"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "dist: $(wc -l <<<"$expected") files, each checked"
