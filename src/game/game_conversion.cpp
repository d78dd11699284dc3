#include "game/game_conversion.h"

#include <span>

#include "common/invariant.h"
#include "common/process_exit.h"
#include "game/half_move_limit.h"
#include "game/movetext_writer.h"
#include "game/standard_replay.h"
#include "replay/line_tables.h"
#include "replay/move_decoder.h"
#include "replay/san_writer.h"

GameConverter::GameConverter(const ConversionSetup& conversion, InputFile& lib, PgnOutput* writer,
                             ReportSink sink)
    : setup(conversion),
      rules(conversion.rules),
      pgn(writer),
      reports(sink),
      names{lib, *conversion.lib_path, *conversion.library, tag_values} {
  reserve_tag_values(tag_values, conversion.library_size);
  tag_values.charset = conversion.charset;
  tag_values.name_charsets = conversion.name_charsets;
}

namespace {

[[gnu::cold, gnu::noinline]] void print_move_report(GameConverter& game) {
  print_report(game.reports, std::string_view(game.report.text, game.report.length));
}

// Where a game's replay stands between two half-moves.
struct ReplayPoint {
  uint16_t cursor;    // the next score byte
  uint64_t occupied;  // the board's occupancy bits
  char* text;         // where the next movetext byte goes
  int32_t error_count;
};

// A half-move that is not a plain one (see play_slot_move), played the
// general way: decoded, written, tested and applied, its report printed and
// a wrong move stopping the run. False when the game ends there. Kept apart,
// so that the plain half-moves' loop has the registers to itself.
[[gnu::noinline, gnu::flatten]] bool play_general_half_move(GameConverter& game,
                                                            MovetextWriter text, ReplayPoint& point,
                                                            int32_t index, uint8_t side) {
  const std::span<const uint8_t> score(game.score.bytes, game.score.length);
  Move move;
  if (!decode_move(score, point.cursor, game.position, side, game.decoder, move)) return false;
  // Already in range (a type 0..7, squares 0..63); said here once, it lets
  // the compiler drop the range masks of every table lookup that follows.
  move.piece &= 7;
  move.from &= 63;
  move.to &= 63;
  // The SAN and the move's test both judge the position before the move.
  text.at = point.text;
  write_san_move(text, game.position, side, point.occupied, move);
  point.text = text.at;
  point.error_count += apply_move(game.position, side, point.occupied, move,
                                  static_cast<int16_t>(index), game.rules, game.report);
  game.pawn_slots = pawn_slot_memory_of(game.position);
  if (game.report.length > 0) print_move_report(game);
  if (game.report.stop_run) {
    // What was written, the wrong move's SAN included, stays in the .pgn.
    commit_movetext(text);
    throw ProcessExit{1, {}, {}};
  }
  return true;
}

// Replays the score half-move by half-move, writing each SAN; returns the
// game's error count.
[[gnu::flatten]] int32_t replay_game(GameConverter& game) {
  const int16_t max_errors = game.rules.max_errors;
  setup_start_position(game.position, game.decoder);
  game.pawn_slots = pawn_slot_memory_of(game.position);
  // After the first half-move the errors' limit is tested where they change.
  const int32_t half_move_limit = half_move_limit_of(game.header, game.rules);
  MovetextWriter text = reserve_movetext(*game.pgn);
  // The occupancy is made once from the board, then kept up to date by every
  // move played.
  uint16_t cursor = 0;
  uint64_t occupied = occupancy_of(game.position);
  int32_t error_count = 0;
  // The half-move at `index`, played by `side`; false when the game ends there.
  const auto play_half_move = [&](int32_t index, uint8_t side) {
    write_move_prefix(text, index);
    // The score's span made afresh from the game's buffer: its bounds then
    // come from memory each time rather than taking a register for the whole
    // game.
    const std::span<const uint8_t> score(game.score.bytes, game.score.length);
    // The slots follow the board: every general half-move remakes them.
    PAWNSHIFT_ASSERT(game.pawn_slots == pawn_slot_memory_of(game.position));
    if (char* end = play_slot_move(game.position, side, occupied, score, cursor, game.decoder,
                                   game.pawn_slots, text.at)) [[likely]] {
      *end = ' ';
      text.at = end + 1;
      return true;
    }
    ReplayPoint point{cursor, occupied, text.at, error_count};
    const bool played = play_general_half_move(game, text, point, index, side);
    cursor = point.cursor;
    occupied = point.occupied;
    text.at = point.text;
    error_count = point.error_count;
    return played && error_count < max_errors;
  };
  // Every half-move that does not end the game is played and hands the move
  // to the other side (a move that is not played ends the game), so White
  // moves at even indexes and Black at odd ones. Taken in pairs, each half
  // is compiled for its own side and its own kind of move prefix.
  // The number of White's half-moves within the limit, and of Black's.
  const int32_t white_moves = (half_move_limit + 1) / 2;
  const int32_t black_moves = half_move_limit / 2;
  for (int32_t pair = 0; pair < white_moves; ++pair) {
    if (!play_half_move(2 * pair, colour_white)) break;
    if (pair >= black_moves || !play_half_move(2 * pair + 1, colour_black)) break;
  }
  commit_movetext(text);
  return error_count;
}

}  // namespace

int32_t convert_game_text(GameConverter& game, const ProcessExit* score_failure) {
  PgnOutput& pgn = *game.pgn;
  write_tag_section(pgn, game.header, game.names);
  if (score_failure != nullptr) [[unlikely]]
    throw *score_failure;
  start_movetext(pgn);
  if (game.setup.export_format) {
    StandardReplay replay{game.position, game.decoder, game.score,   game.header,
                          game.rules,    game.report,  game.reports, pgn};
    return replay_standard_game(replay);
  }
  const int32_t error_count = replay_game(game);
  write_game_result(pgn, game.header.result);
  return error_count;
}
