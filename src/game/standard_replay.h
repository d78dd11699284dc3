// The replay of one game for the PGN standard's export format (-s): every
// move judged by the full rules of chess besides the replay's own tests,
// written in the standard's SAN (true check and mate, disambiguation among
// legal rivals, "=" before a promotion) and laid out as the export format
// lays out movetext. The first wrong move ends the movetext with a comment
// that names it.
#pragma once

#include <cstdint>

#include "database/game_records.h"
#include "game/report_sink.h"
#include "pgn/pgn_writer.h"
#include "replay/move_application.h"
#include "replay/position.h"

// What one game's replay works with; its converter owns each and lends it.
struct StandardReplay {
  Position& position;
  DecoderState& decoder;
  const ScoreBuffer& score;
  const GameHeader& header;
  ReplayRules rules;
  MoveReport& report;
  ReportSink& reports;  // where the console texts of wrong moves go
  PgnOutput& pgn;
};

// Writes the game's movetext and result after its tag section and returns
// its error count. A wrong move without ignore_errors ends the run (status
// 1) once what was written, its comment included, is in the .pgn's buffer.
int32_t replay_standard_game(StandardReplay& game);
