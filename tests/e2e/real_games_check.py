#!/usr/bin/env python3
"""Converts the real-games database and judges the PGN as a user's chess
program would: an independent PGN reader (pgn-extract) replays every game's
SAN, and its UCI moves must be exactly the true moves; every game's tags and
result must be exactly the expected ones, and the reader may reject no move.

usage: real_games_check.py [--standard] PAWNSHIFT REAL_GAMES_DIR [PGN_EXTRACT]
  --standard  converts with -s (the PGN standard's export format) and holds
              that output to the same checks
Exits 77 (skipped) when the reader is not on this machine.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def find_reader(given):
    for candidate in [given, shutil.which("pgn-extract"), "/usr/games/pgn-extract"]:
        if candidate and os.path.exists(candidate):
            return candidate
    return None


def split_games(pgn_bytes):
    """Each game of our own output as (tags dict, movetext string), bytes as latin-1."""
    text = pgn_bytes.decode("latin-1")
    games = []
    for block in re.split(r"\n\n(?=\[Event )", text.strip("\n")):
        tags, moves = {}, []
        for line in block.split("\n"):
            match = re.fullmatch(r'\[(\w+) "((?:[^"\\]|\\.)*)"\]', line)
            if match:
                tags[match.group(1)] = re.sub(r"\\(.)", r"\1", match.group(2))
            elif line.strip():
                moves.append(line)
        games.append((tags, " ".join(moves)))
    return games


def reader_moves(uci_text):
    """The UCI moves of each game that the reader wrote out."""
    games = []
    for block in re.split(r"\n\n(?=\[Event )", uci_text.strip("\n")):
        lines = [l for l in block.split("\n") if l and not l.startswith("[")]
        tokens = " ".join(lines).split()
        games.append([t.lower() for t in tokens[:-1]])
    return games


def main():
    args = sys.argv[1:]
    options = ["-s"] if args[:1] == ["--standard"] else []
    args = args[len(options):]
    if len(args) < 2:
        print(__doc__)
        return 2
    program, corpus = os.path.abspath(args[0]), args[1]
    reader = find_reader(args[2] if len(args) > 2 else None)
    expected_path = os.path.join(corpus, "real.expected.jsonl")
    if not os.path.exists(expected_path):
        print("no real-games database in", corpus)
        return 1
    if reader is None:
        print("pgn-extract is not installed - skipped")
        return SKIP
    expected = [json.loads(line) for line in open(expected_path, encoding="utf-8")]

    with tempfile.TemporaryDirectory(prefix="pawnshift-real-games-") as work:
        for name in os.listdir(corpus):
            if name.startswith("real.") and not name.endswith(".jsonl"):
                shutil.copy(os.path.join(corpus, name), work)
        run = subprocess.run([program] + options + ["real.bfi"], cwd=work, capture_output=True,
                             timeout=600)
        failures = []
        if run.returncode != 0:
            failures.append("exit status %d" % run.returncode)
        summary = "\nThere were %d games converted\n           0 of them with error\n" % len(expected)
        if not run.stdout.endswith(summary.encode()):
            failures.append("summary: %r" % run.stdout[-120:])
        if run.stderr:
            failures.append("standard error: %r" % run.stderr[:200])

        pgn = open(os.path.join(work, "real.pgn"), "rb").read()
        ours = split_games(pgn)
        log = os.path.join(work, "reader.log")
        uci = os.path.join(work, "reader.uci")
        subprocess.run([reader, "-s", "-Wuci", "-l", log, "-o", uci, os.path.join(work, "real.pgn")],
                       capture_output=True, timeout=600, check=True)
        rejected = [line for line in open(log, encoding="latin-1")
                    if re.search(r"Failed|mbiguous|No .* move possible|Illegal|Unknown", line)]
        theirs = reader_moves(open(uci, encoding="latin-1").read())

    if len(ours) != len(expected):
        failures.append("%d games in the PGN, %d expected" % (len(ours), len(expected)))
    if len(theirs) != len(expected):
        failures.append("the reader accepted %d games of %d" % (len(theirs), len(expected)))
    for line in rejected[:10]:
        failures.append("reader: " + line.strip())
    wrong = 0
    for i, game in enumerate(expected):
        problems = []
        if i < len(ours):
            tags, movetext = ours[i]
            want = dict(game["tags"])
            got = {k: v for k, v in tags.items() if k in ("Event", "Site", "Date", "Round", "White",
                                                          "Black", "Result", "ECO")}
            if got != want:
                problems.append("tags %r != %r" % (got, want))
            if not movetext.endswith(" " + game["result"]):
                problems.append("result of %r" % movetext[-20:])
        if i < len(theirs) and len(theirs) == len(expected) and theirs[i] != game["moves"]:
            problems.append("moves differ: %s" % " ".join(theirs[i][:12]))
        if problems:
            wrong += 1
            if wrong <= 10:
                failures.append("game %d: %s" % (game["n"], "; ".join(problems)))
    if wrong:
        failures.append("%d of %d games mismatch" % (wrong, len(expected)))
    for failure in failures:
        print(failure)
    passed = 0 if failures else 1
    print("%d passed, %d failed" % (passed, 1 - passed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
