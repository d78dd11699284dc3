/*
 * Reads and writes whole files in binary mode, and condenses a directory into a map by passing
 * each regular file through the same reader and a 64-bit hash.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <stdexcept>

Bytes read_file_bytes(const std::filesystem::path& path) {
  // Opening at the end makes tellg below give the file's size; the seek back to 0 must come before
  // the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // In one read: a byte at a time is slow for the large outputs of the long
  // runs, above all in the sanitizer build.
  const std::streamoff size = in.tellg();
  if (size < 0 || !in.seekg(0)) throw std::runtime_error("cannot read " + path.string());
  Bytes bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // Keeps only the bytes that arrived, so a short read leaves no zero tail.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void write_file_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

uint64_t checksum(const Bytes& bytes) {
  // An empty file hashes to this start value.
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::map<std::string, uint64_t> directory_checksums(const std::filesystem::path& directory) {
  std::map<std::string, uint64_t> sums;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) {
      sums[entry.path().filename().string()] = checksum(read_file_bytes(entry.path()));
    }
  }
  return sums;
}
