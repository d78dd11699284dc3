// The promise of -j: a run on several threads leaves exactly what a run on
// one thread leaves (its console on both streams, its status, and every file
// it writes: the .pgn, another output, the error database), also when it
// ends early. A run is made at -j 1 and again at -j 2 and -j 4 (the two
// ways the threads share the work) from the same folder, put back as it was
// after each, and what each left is compared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_runner.h"

// What a folder holds, every level down: each regular file's bytes, each
// folder, each link's target (never followed). A file too large to hold is
// known by its size and time only.
struct FolderEntry {
  enum class Kind { file, folder, link, other } kind = Kind::other;
  bool whole = true;  // `bytes` hold the file
  std::string bytes;  // a file's bytes, a link's target
  uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  bool operator==(const FolderEntry& other) const;
};
using FolderState = std::map<std::string, FolderEntry>;  // by path inside the folder

FolderState folder_state(const std::filesystem::path& folder);
// Puts the folder back as `before` found it: what is new is removed, what
// changed is written again in place (so hard links stay linked).
void restore_folder(const std::filesystem::path& folder, const FolderState& before);
// Empty when equal; else where the first difference lies, shortly.
std::string state_difference(const FolderState& one, const FolderState& other);
std::string text_difference(const std::string& one, const std::string& other);

// All a run left: its streams, how it ended, the folder after it.
struct RunTrace {
  RunResult result;
  FolderState folder;
};

// Runs the program with "-j `jobs`" before `arguments`, with `options` (their
// working directory is the folder looked at), and puts the folder back.
RunTrace run_with_jobs(const std::vector<std::string>& arguments, const RunOptions& options,
                       unsigned jobs);

// Expects -j 1, -j 2 and -j 4 to leave the same: streams, status, files.
void expect_same_at_every_thread_layout(const std::vector<std::string>& arguments,
                                        const RunOptions& options);
void expect_same_traces(const RunTrace& one, const RunTrace& four);
