#!/usr/bin/env node
// Converts the real-games database with -s and loads every game, as it
// stands, in a strict PGN reader (chess.js, loadPgn with strict: true), as a
// web board or a database program would. Every game must load; every move
// token must be the SAN that the reader itself writes for the true move (the
// expected UCI moves replayed in chess.js), and so must the loaded game's
// moves; the result and the tags must be the expected ones; and the file
// must keep the export layout: tag lines, an empty line, the movetext, an
// empty line, lines under 80 characters, move numbers as tokens of their own.
//
// With --loads-only it judges the -s -i output of any database, whose true
// moves are not known: the run must end with status 0, the layout must hold,
// every game must load, the loaded game's moves must be its move tokens as
// the reader writes them, and a comment may stand only after the last move
// of a game the console reports a wrong move in, naming that move's number;
// as many games hold one as the summary counts with error.
//
// usage: strict_reader_check.mjs PAWNSHIFT REAL_GAMES_DIR [--pgn FILE]
//        strict_reader_check.mjs --loads-only PAWNSHIFT DATABASE.bfi
//   --pgn FILE  judges FILE instead of converting (a PGN of the same games)
// Fails when chess.js is not installed: the test build installs it (npm ci in
// strict-reader/).
// The reader takes about a tenth of a millisecond a move, so the games are
// judged on worker threads.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const SHOWN = 10;  // mismatches listed in full
const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];
const TAG_LINE = /^\[([A-Za-z0-9_]+) "((?:[^"\\]|\\.)*)"\]$/;

function loadChess() {
  const fromPackage = createRequire(new URL('./strict-reader/package.json', import.meta.url));
  try {
    return fromPackage('chess.js').Chess;
  } catch {
    return null;
  }
}

// Runs the program with `options` and `base`.bfi in a temporary folder
// holding a copy of the database's member files (`base`.* in `folder`,
// but for `skipped` ones). Its standard output and the .pgn's bytes (null
// when none), or null when it did not run; a status other than 0 and any
// standard error go to `failures`.
function convertCopy(program, folder, base, skipped, options, failures) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pawnshift-strict-reader-'));
  try {
    for (const name of fs.readdirSync(folder)) {
      if (name.startsWith(`${base}.`) && !skipped.some(extension => name.endsWith(extension)))
        fs.copyFileSync(path.join(folder, name), path.join(work, name));
    }
    const run = spawnSync(program, [...options, `${base}.bfi`], { cwd: work, timeout: 600000 });
    if (run.error) {
      failures.push(`cannot run ${program}: ${run.error.message}`);
      return null;
    }
    if (run.status !== 0) failures.push(`exit status ${run.status ?? run.signal}`);
    if (run.stderr.length)
      failures.push(`standard error: ${JSON.stringify(run.stderr.toString('latin1').slice(0, 200))}`);
    const pgn = path.join(work, `${base}.pgn`);
    return { stdout: run.stdout.toString('latin1'), bytes: fs.existsSync(pgn) ? fs.readFileSync(pgn) : null };
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// Runs `pawnshift -s real.bfi` on a copy of the database; the .pgn's bytes,
// or null with the reasons in `failures`.
function convert(program, folder, expectedGames, failures) {
  const run = convertCopy(program, folder, 'real', ['.jsonl'], ['-s'], failures);
  if (!run) return null;
  const summary = `\nThere were ${expectedGames} games converted\n           0 of them with error\n`;
  if (!run.stdout.endsWith(summary)) failures.push(`summary: ${JSON.stringify(run.stdout.slice(-120))}`);
  return run.bytes;
}

// Runs `pawnshift -s -i` on a copy of the database; the .pgn's bytes, the
// console's report of each game ("" when none) and the summary's counts, or
// null with the reasons in `failures`.
function convertAny(program, database, failures) {
  const run = convertCopy(program, path.dirname(database), path.basename(database, '.bfi'), ['.pgn'],
                          ['-s', '-i'], failures);
  if (!run) return null;
  const summary = /\nThere were (\d+) games converted\n {11}(\d+) of them with error\n$/.exec(run.stdout);
  if (!summary) failures.push(`summary: ${JSON.stringify(run.stdout.slice(-120))}`);
  // After the run's head, "\rGame# N" and the game's reports, game by game.
  const reports = [];
  for (const part of run.stdout.slice(0, summary?.index).split('\r').slice(1)) {
    const counter = /^Game# (\d+)/.exec(part);
    if (!counter || Number(counter[1]) !== reports.length + 1) {
      failures.push(`console: ${JSON.stringify(part.slice(0, 40))} after game ${reports.length}`);
      break;
    }
    reports.push(part.slice(counter[0].length));
  }
  return {
    bytes: run.bytes,
    reports,
    converted: summary ? Number(summary[1]) : null,
    withError: summary ? Number(summary[2]) : null,
  };
}

// Splits the file into games by the export layout. Each game: its tag lines,
// one empty line, its movetext lines, one empty line. Layout faults go to
// the game's `problems`, or to `fileProblems` for the file as a whole.
function splitGames(text, fileProblems) {
  if (!text.startsWith('[Event ')) fileProblems.push(`the file begins with ${JSON.stringify(text.slice(0, 20))}`);
  if (!text.endsWith('\n\n')) fileProblems.push(`the file ends with ${JSON.stringify(text.slice(-20))}`);
  const lines = text.split('\n');
  const games = [];
  let at = 0;
  while (at < lines.length - 1 && lines[at] === '') ++at;  // reported above; the games still line up
  while (at < lines.length && !(at === lines.length - 1 && lines[at] === '')) {
    const game = { tags: [], movetext: [], text: '', problems: [] };
    const first = at;
    while (at < lines.length && lines[at].startsWith('[')) {
      const match = TAG_LINE.exec(lines[at]);
      if (match) game.tags.push([match[1], match[2].replace(/\\(.)/g, '$1')]);
      else game.problems.push(`tag line ${JSON.stringify(lines[at])}`);
      ++at;
    }
    if (game.tags.length === 0) game.problems.push(`no tag section at line ${at + 1}`);
    if (lines[at] !== '') game.problems.push(`no empty line after the tags (line ${at + 1})`);
    ++at;
    while (at < lines.length && lines[at] !== '') game.movetext.push(lines[at++]);
    if (at >= lines.length) game.problems.push('no empty line after the movetext');
    ++at;
    if (game.movetext.length === 0) game.problems.push('no movetext');
    for (const line of game.movetext) {
      if (line.length >= 80) game.problems.push(`a line of ${line.length} characters`);
      if (/^ | $|  /.test(line)) game.problems.push(`blanks in ${JSON.stringify(line)}`);
    }
    game.text = lines.slice(first, at).join('\n') + '\n';
    games.push(game);
  }
  return games;
}

// The move tokens of a movetext: "N." before every White move and before no
// Black move, the result last. Numbering faults go to `problems`.
function moveTokens(movetext, problems) {
  const tokens = movetext.join(' ').split(' ');
  const result = tokens.pop();
  const moves = [];
  for (let i = 0; i < tokens.length;) {
    const number = `${moves.length / 2 + 1}.`;
    if (moves.length % 2 === 0) {
      if (tokens[i] !== number) {
        problems.push(`token ${i + 1} is ${JSON.stringify(tokens[i])}, not ${number}`);
        return { moves, result };
      }
      if (++i === tokens.length) {
        problems.push(`move number ${number} without its move`);
        return { moves, result };
      }
    }
    if (/^\d+\./.test(tokens[i])) problems.push(`move number ${tokens[i]} before a Black move`);
    moves.push(tokens[i++]);
  }
  return { moves, result };
}

// The SAN that chess.js writes for the expected UCI moves.
function trueSan(Chess, uciMoves, problems) {
  const board = new Chess();
  for (const [index, uci] of uciMoves.entries()) {
    const move = { from: uci.slice(0, 2), to: uci.slice(2, 4) };
    if (uci.length > 4) move.promotion = uci[4];
    try {
      board.move(move);
    } catch {
      problems.push(`the expected move ${index + 1} (${uci}) is not legal in chess.js`);
      break;
    }
  }
  return board.history();
}

function firstDifference(label, got, want) {
  const length = Math.max(got.length, want.length);
  for (let i = 0; i < length; ++i) {
    if (got[i] !== want[i])
      return `${label}: half-move ${i + 1} is ${got[i] ?? '(none)'}, chess.js writes ${want[i] ?? '(none)'}`;
  }
  return null;
}

function judgeGame(Chess, game, expected) {
  const problems = [...game.problems];
  const want = trueSan(Chess, expected.moves, problems);
  const { moves, result } = moveTokens(game.movetext, problems);
  const tokenFault = firstDifference('move token', moves, want);
  if (tokenFault) problems.push(tokenFault);
  if (result !== expected.result) problems.push(`result ${result}, expected ${expected.result}`);

  const names = game.tags.map(([name]) => name);
  const order = ROSTER.concat('ECO' in expected.tags ? ['ECO'] : []);
  if (names.join(' ') !== order.join(' ')) problems.push(`tags ${names.join(' ')}, expected ${order.join(' ')}`);
  const values = Object.fromEntries(game.tags);
  for (const name of order) {
    if (values[name] !== expected.tags[name])
      problems.push(`${name} ${JSON.stringify(values[name])}, expected ${JSON.stringify(expected.tags[name])}`);
  }

  let rejected = false;
  const reader = new Chess();
  try {
    reader.loadPgn(game.text, { strict: true });
    const loadFault = firstDifference('loaded game', reader.history(), want);
    if (loadFault) problems.push(loadFault);
  } catch (error) {
    rejected = true;
    problems.push(`rejected: ${String(error.message).split('\n')[0].slice(0, 160)}`);
  }
  return { problems, rejected };
}

// A game of a database whose true moves are not known, with `want` = {n,
// reported}: whether the console reported a wrong move in it. The movetext
// is its move tokens, at most one comment after the last of them, and the
// result; the reader must load it and write those very tokens.
const WRONG_MOVE = /^Wrong move (\d+)(\.\.\.|\.)\S+: [^{}]+$/;
function judgeLoadedGame(Chess, game, want) {
  const problems = [...game.problems];
  let text = game.movetext.join(' ');  // a line break inside a comment is a blank
  let comment = null;
  const open = text.indexOf('{');
  if (open >= 0) {
    const close = text.indexOf('}', open);
    const after = close < 0 ? '' : text.slice(close + 1);
    if (close < 0 || !/^ \S+$/.test(after) || text.indexOf('{', open + 1) >= 0)
      problems.push(`a comment that is not the last token before the result: ${JSON.stringify(text.slice(open, open + 100))}`);
    comment = text.slice(open + 1, close < 0 ? undefined : close);
    text = (text.slice(0, open) + after.slice(1)).replace(/^ /, '');
  }
  const { moves, result } = moveTokens([text], problems);
  if (!['1-0', '0-1', '1/2-1/2', '*'].includes(result)) problems.push(`result token ${JSON.stringify(result)}`);
  if (comment !== null) {
    if (!want.reported) problems.push(`a comment in a game without a report: {${comment}}`);
    const named = WRONG_MOVE.exec(comment);
    const number = `${Math.floor(moves.length / 2) + 1}${moves.length % 2 === 0 ? '.' : '...'}`;
    if (!named || `${named[1]}${named[2]}` !== number)
      problems.push(`the comment {${comment}} after ${moves.length} half-moves`);
  }

  const names = game.tags.map(([name]) => name);
  const order = ROSTER.concat(names.includes('ECO') ? ['ECO'] : []);
  if (names.join(' ') !== order.join(' ')) problems.push(`tags ${names.join(' ')}`);
  const values = Object.fromEntries(game.tags);
  if (values.Result !== result) problems.push(`Result tag ${JSON.stringify(values.Result)}, result token ${result}`);

  let rejected = false;
  const reader = new Chess();
  try {
    reader.loadPgn(game.text, { strict: true });
    const loadFault = firstDifference('move token', moves, reader.history());
    if (loadFault) problems.push(loadFault);
  } catch (error) {
    rejected = true;
    problems.push(`rejected: ${String(error.message).split('\n')[0].slice(0, 160)}`);
  }
  return { problems, rejected, commented: comment !== null };
}

// Judges games[i] against expected[i] on `threads` worker threads; worker k
// takes the games k, k + threads, ..., so that long and short games spread.
// `loadsOnly` judges with judgeLoadedGame.
async function judgeAll(games, expected, threads, loadsOnly = false) {
  const parts = [];
  for (let k = 0; k < threads; ++k) {
    const pick = list => list.filter((_, index) => index % threads === k);
    const data = { games: pick(games.slice(0, expected.length)), expected: pick(expected), loadsOnly };
    parts.push(new Promise((resolve, reject) => {
      const worker = new Worker(new URL(import.meta.url), { workerData: data });
      worker.once('message', resolve);
      worker.once('error', reject);
    }));
  }
  const results = await Promise.all(parts);
  return expected.map((_, index) => results[index % threads][Math.floor(index / threads)]);
}

function judgeSlice(Chess, games, expected, loadsOnly) {
  const judge = loadsOnly ? judgeLoadedGame : judgeGame;
  return expected.map((want, index) => index < games.length ? judge(Chess, games[index], want)
                                                             : { problems: ['missing'], rejected: true });
}

// Prints the verdicts, the first failures in full; the exit status. Each
// fault of the run or the file as a whole counts as one more failure.
function report(verdicts, expected, failures) {
  let passed = 0, rejected = 0, mismatched = 0;
  const shown = [];
  for (const [index, verdict] of verdicts.entries()) {
    if (verdict.problems.length === 0) {
      ++passed;
      continue;
    }
    if (verdict.rejected) ++rejected;
    else ++mismatched;
    if (shown.length < SHOWN) shown.push(`game ${expected[index].n}: ${verdict.problems.slice(0, 4).join('; ')}`);
  }
  for (const line of failures.concat(shown)) console.log(line);
  console.log(`${rejected} games rejected by the strict reader, ${mismatched} loaded with a mismatch`);
  const failed = expected.length - passed + failures.length;
  console.log(`${passed} passed, ${failed} failed`);
  return failed ? 1 : 0;
}

function threadCount() {
  return Math.max(1, Math.min(os.availableParallelism?.() ?? os.cpus().length, 16));
}

async function mainLoadsOnly(Chess, program, database) {
  const failures = [];
  const run = convertAny(program, database, failures);
  if (!run?.bytes) {
    for (const line of failures.concat('no PGN written')) console.log(line);
    console.log('0 passed, 1 failed');
    return 1;
  }
  const games = splitGames(run.bytes.toString('latin1'), failures);
  if (run.converted !== null && games.length !== run.converted)
    failures.push(`${games.length} games in the PGN, ${run.converted} converted`);
  if (run.reports.length !== games.length)
    failures.push(`${run.reports.length} game counters on the console, ${games.length} games`);
  const wants = games.map((_, index) => ({ n: index + 1, reported: Boolean(run.reports[index]) }));
  const verdicts = await judgeAll(games, wants, threadCount(), true);
  const commented = verdicts.filter(verdict => verdict.commented).length;
  if (run.withError !== null && commented !== run.withError)
    failures.push(`${commented} games with a comment, ${run.withError} with error`);
  console.log(`${games.length} games, ${commented} of them ended by a wrong move's comment`);
  return report(verdicts, wants, failures);
}

function noChess() {
  console.log('chess.js is not installed: run npm ci in tests/e2e/strict-reader (the test build does)');
  return 1;
}

async function main(argv) {
  const args = argv.slice(2);
  if (args[0] === '--loads-only') {
    if (args.length !== 3) {
      console.log('usage: strict_reader_check.mjs --loads-only PAWNSHIFT DATABASE.bfi');
      return 2;
    }
    const Chess = loadChess();
    if (!Chess) return noChess();
    return mainLoadsOnly(Chess, path.resolve(args[1]), args[2]);
  }
  let pgnFile = null;
  const pgnAt = args.indexOf('--pgn');
  if (pgnAt >= 0) [, pgnFile] = args.splice(pgnAt, 2);
  if (args.length < 2 || (pgnAt >= 0 && !pgnFile)) {
    console.log('usage: strict_reader_check.mjs PAWNSHIFT REAL_GAMES_DIR [--pgn FILE]');
    return 2;
  }
  const program = path.resolve(args[0]);
  const folder = args[1];
  const Chess = loadChess();
  if (!Chess) return noChess();
  const expectedPath = path.join(folder, 'real.expected.jsonl');
  if (!fs.existsSync(expectedPath)) {
    console.log(`no real-games database in ${folder}`);
    return 1;
  }
  const expected = fs.readFileSync(expectedPath, 'utf8').split('\n').filter(Boolean).map(line => JSON.parse(line));

  const failures = [];
  const bytes = pgnFile ? fs.readFileSync(pgnFile) : convert(program, folder, expected.length, failures);
  if (!bytes) {
    for (const line of failures.concat('no PGN written')) console.log(line);
    console.log(`0 passed, ${expected.length} failed`);
    return 1;
  }
  // Without -c the names' bytes are written unchanged: one character a byte.
  const games = splitGames(bytes.toString('latin1'), failures);
  if (games.length !== expected.length)
    failures.push(`${games.length} games in the PGN, ${expected.length} expected`);

  const verdicts = await judgeAll(games, expected, threadCount());
  return report(verdicts, expected, failures);
}

if (isMainThread) {
  process.exitCode = await main(process.argv);
} else {
  parentPort.postMessage(judgeSlice(loadChess(), workerData.games, workerData.expected, workerData.loadsOnly));
}
