// One game's conversion called directly, below the run: the real loop of
// either layout, with the header's bound on half-moves, the error limit and
// the console texts kept for the run.
#include "game/game_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/invariant.h"
#include "support/encoder/score_encoder.h"
#include "support/file_bytes.h"
#include "support/program_runner.h"
#include "support/tesmar_writer.h"

namespace {

// A one-game library and the .pgn the converter writes, in the test's folder.
struct ConversionFixture {
  explicit ConversionFixture(const std::string& name) {
    const std::filesystem::path base = folder / name;
    FixtureDatabase database;
    database.library.players = {"Anna", "Bert"};
    database.games.push_back(FixtureGame{});
    write_database(base, database);
    lib_path = member_path(base, Member::lib).string();
    pgn_path = base.string() + ".pgn";
    EXPECT_TRUE(lib.open(lib_path));
    load_name_library(lib, lib_path, library, console);
    setup.library = &library;
    setup.lib_path = &lib_path;
  }

  // The .pgn of the game whose moves are `uci` and whose header claims
  // `move_count` moves; `errors` gets its error count.
  std::string convert(const std::vector<std::string>& uci, int16_t move_count, int32_t& errors) {
    PgnOutput pgn;
    pgn.export_format = setup.export_format;
    EXPECT_TRUE(pgn.file.create(pgn_path));
    GameConverter converter(setup, lib, &pgn, ReportSink{nullptr, nullptr, &reports});
    std::vector<uint8_t> score;
    EXPECT_TRUE(encode_uci_game(uci, score));
    std::copy(score.begin(), score.end(), converter.score.bytes);
    converter.score.length = static_cast<uint16_t>(score.size());
    converter.header.white_name = 1;
    converter.header.black_name = 2;
    converter.header.result = 2;  // 1-0
    converter.header.move_count = move_count;
    errors = convert_game_text(converter, nullptr);
    EXPECT_TRUE(pgn.file.close());
    const Bytes written = read_file_bytes(pgn_path);
    return std::string(written.begin(), written.end());
  }

  const TemporaryDirectory folder;
  OutputFile console{4096};
  InputFile lib;
  std::string lib_path;
  std::string pgn_path;
  NameLibrary library;
  ConversionSetup setup;
  std::string reports;  // the console texts kept for the run
};

// The movetext and result: what follows the tag section's last line.
std::string movetext_of(const std::string& pgn) {
  const size_t end_of_tags = pgn.rfind("]\n");
  return end_of_tags == std::string::npos ? pgn : pgn.substr(end_of_tags + 2);
}

const std::vector<std::string> italian = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"};

TEST(GameConversion, BothLayoutsStopAtTheHeadersCountAndTheErrorLimit) {
  struct Case {
    bool export_format;
    int16_t move_count;
    int16_t max_errors;
    const char* movetext;
  };
  const Case cases[] = {
      {false, 4, 10, "\n1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.O-O  1-0\n"},
      {false, 2, 10, "\n1.e4 e5 2.Nf3 Nc6  1-0\n"},
      {false, 4, 0, "\n1.e4  1-0\n"},
      {true, 4, 10, "\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O 1-0\n\n"},
      {true, 2, 10, "\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"},
      {true, 4, 0, "\n1. e4 1-0\n\n"},
  };
  for (const Case& c : cases) {
    ConversionFixture fixture("layouts");
    fixture.setup.export_format = c.export_format;
    fixture.setup.rules.max_errors = c.max_errors;
    int32_t errors = -1;
    const std::string pgn = fixture.convert(italian, c.move_count, errors);
    EXPECT_EQ(movetext_of(pgn), c.movetext)
        << "export " << c.export_format << " moves " << c.move_count;
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(fixture.reports, "");
    EXPECT_NE(pgn.find("[White \"Anna\"]"), std::string::npos) << pgn;
  }
}

// A header that claims more moves than the score holds: the score's end
// ends the game, in both layouts, after the prefix of the half-move where
// it ends.
TEST(GameConversion, TheScoresEndEndsAGameThatClaimsMoreMoves) {
  for (const bool export_format : {false, true}) {
    ConversionFixture fixture("score_end");
    fixture.setup.export_format = export_format;
    int32_t errors = -1;
    const std::string pgn = fixture.convert({"d2d4", "d7d5", "c2c4"}, 300, errors);
    EXPECT_EQ(movetext_of(pgn),
              export_format ? "\n1. d4 d5 2. c4 1-0\n\n" : "\n1.d4 d5 2.c4  1-0\n")
        << export_format;
    EXPECT_EQ(errors, 0);
  }
}

#if defined(PAWNSHIFT_CHECK_INVARIANTS)
// A converter whose report sink was never set aborts at its first report
// instead of printing nowhere.
TEST(GameConversionDeathTest, AReportWithoutASinkAborts) {
  ReportSink unset;
  EXPECT_DEATH(print_report(unset, "text"), "invariant broken");
}
#endif

}  // namespace
