#!/usr/bin/env bash
# The one Wine server of the Windows tests, kept running between the
# programs they start (a program then starts in a fraction of a second, not
# in seconds): `start` makes the prefix on its first run and starts the
# server, `stop` ends it and removes its sockets' folder.
# usage: wine_server.sh start|stop WINDOWS_DIR WINESERVER
# WINDOWS_DIR holds wine-env (the prefix and the server's folder) and wine-run.
set -euo pipefail
action=$1 windows_dir=$2 wineserver=$3
. "$windows_dir/wine-env"
case $action in
  start)
    mkdir -p "$TMPDIR" "$WINEPREFIX"
    # A server left by a run that was cut short would refuse to start anew.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    # The server and the services Wine starts live on after this script:
    # none may hold its output open, or the test would wait for them.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # The first program makes the prefix.
    "$windows_dir/wine-run" cmd /c exit </dev/null >"$TMPDIR/prefix.log" 2>&1 ||
      { cat "$TMPDIR/prefix.log"; exit 1; }
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    rm -rf "$TMPDIR"
    ;;
esac
