// Whole files as byte strings, and fingerprints of a directory, so a test can
// write a member, read back what the program wrote, and show that the files a
// run must only read are unchanged afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/byte_strings.h"

// Throw std::runtime_error naming the path when the file cannot be had.
Bytes read_file_bytes(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, const Bytes& bytes);

// 64-bit FNV-1a of the bytes.
uint64_t checksum(const Bytes& bytes);
// File name -> checksum of every regular file directly inside `directory`.
// Equal snapshots before and after a run: nothing was changed, added or removed.
std::map<std::string, uint64_t> directory_checksums(const std::filesystem::path& directory);
