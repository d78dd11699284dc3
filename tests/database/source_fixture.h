// Shared by the database reader tests: opening a written fixture the way the
// run opens its source, and catching the end of a run to look at its texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "database/game_records.h"
#include "common/process_exit.h"
#include "support/tesmar_writer.h"

// The five source files of `base`, opened, with the ".bgb" size taken.
inline std::unique_ptr<SourceDatabase> open_source(const std::filesystem::path& base) {
  auto db = std::make_unique<SourceDatabase>();
  db->bfi_path = member_path(base, Member::bfi).string();
  db->bgh_path = member_path(base, Member::bgh).string();
  db->bba_path = member_path(base, Member::bba).string();
  db->bgb_path = member_path(base, Member::bgb).string();
  db->lib_path = member_path(base, Member::lib).string();
  EXPECT_TRUE(db->bfi.open(db->bfi_path));
  EXPECT_TRUE(db->bgh.open(db->bgh_path));
  EXPECT_TRUE(db->bba.open(db->bba_path));
  EXPECT_TRUE(db->bgb.open(db->bgb_path));
  EXPECT_TRUE(db->lib.open(db->lib_path));
  take_score_file_size(*db);
  return db;
}

// The ProcessExit that `action` ends with; a test failure when it returns.
template <typename Action>
ProcessExit exit_of(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const ProcessExit& stop) {
    return stop;
  }
  ADD_FAILURE() << "the run did not end";
  return ProcessExit{-1, "(returned)", ""};
}

// A fatal stop with status 1 and only `console` on standard output.
inline void expect_fatal(const ProcessExit& stop, const std::string& console) {
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.console_text, console);
  EXPECT_EQ(stop.system_text, "");
}
