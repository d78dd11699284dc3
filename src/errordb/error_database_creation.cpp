// Creating the error database at its first export: the source's name library
// and information file copied whole, the heads of its other files, the bit
// files with this database's own name, and its game files empty.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "database/input_file.h"
#include "common/process_exit.h"
#include "errordb/error_database.h"
#include "errordb/file_copy.h"
#include "platform/platform.h"

namespace {

// Where the database name field of a bit file starts, and its room.
constexpr uint64_t name_field_offset = 74;
constexpr size_t name_field_room = 10;
// How much of the source's bit-file head comes along: all up to the count.
constexpr uint16_t bit_file_head = 89;

struct HeadCopy {
  std::string_view extension;
  uint16_t count;
};
constexpr HeadCopy uninterpreted_heads[] = {{".bdy", 40}, {".dsc", 56}, {".ndx", 64}};

void create_or_fail(ErrorFile& file, const std::string& path, CreateMode mode) {
  if (!file.create(path, mode)) fail_open(path, errno);
}

void open_or_fail(InputFile& file, const std::string& path) {
  if (!file.open(path)) fail_open(path, errno);
}

// The source file is opened before the error file is created, so a missing
// source member leaves no empty error file behind.
void copy_head_file(const HeadCopy& head, const std::string& source_base_name,
                    const std::string& error_base_name) {
  InputFile source(1024);
  open_or_fail(source, source_base_name + std::string(head.extension));
  ErrorFile destination(1024);
  create_or_fail(destination, error_base_name + std::string(head.extension),
                 CreateMode::write_only);
  copy_file_head(destination, source, head.count);
}

// A bit file: the source's head with this database's name in the name field,
// left open at its end for the per-game bytes.
void create_bit_file(ErrorFile& file, std::string_view extension, const std::string& name,
                     const std::string& source_base_name, const std::string& error_base_name) {
  InputFile source(1024);
  open_or_fail(source, source_base_name + std::string(extension));
  std::string path = error_base_name + std::string(extension);
  create_or_fail(file, path, CreateMode::read_write);
  copy_file_head(file, source, bit_file_head);

  uint8_t field[1 + name_field_room] = {};
  field[0] = static_cast<uint8_t>(name.size());
  name.copy(reinterpret_cast<char*>(field + 1), name_field_room);
  if (!file.seek(name_field_offset)) fail_read(path);
  // Only the length and the characters; the rest of the field keeps the
  // source's bytes.
  if (!file.write(field, 1 + name.size()) || !file.flush()) fail_write(path);
  if (!file.seek_end()) fail_read(path);
}

}  // namespace

std::string error_database_name(const std::string& error_base_name) {
  std::string_view name(error_base_name);
  name.remove_prefix(platform::file_name_start(name));
  return std::string(name.substr(0, name_field_room));
}

void create_error_database(ErrorDatabase& db, InputFile& source_lib, InputFile& source_bfi,
                           const std::string& source_base_name,
                           const std::string& error_base_name) {
  std::string name = error_database_name(error_base_name);

  // The run's own ".lib" stream is reused; its lookups seek before they read.
  {
    ErrorFile lib(4 * 1024);
    create_or_fail(lib, error_base_name + ".lib", CreateMode::write_only);
    copy_whole_file(lib, source_lib);
  }
  for (const HeadCopy& head : uninterpreted_heads) {
    copy_head_file(head, source_base_name, error_base_name);
  }

  create_or_fail(db.bfi, error_base_name + ".bfi", CreateMode::read_write);
  copy_whole_file(db.bfi, source_bfi);

  create_bit_file(db.bic, ".bic", name, source_base_name, error_base_name);
  create_bit_file(db.bid, ".bid", name, source_base_name, error_base_name);
  create_bit_file(db.bim, ".bim", name, source_base_name, error_base_name);
  create_bit_file(db.bis, ".bis", name, source_base_name, error_base_name);
  // The copies carry the source's count; the database holds no game yet, and
  // its game files are created only after it says so.
  write_error_game_count(db, 0);

  create_or_fail(db.bba, error_base_name + ".bba", CreateMode::write_only);
  create_or_fail(db.bma, error_base_name + ".bma", CreateMode::write_only);
  create_or_fail(db.bgb, error_base_name + ".bgb", CreateMode::write_only);
  create_or_fail(db.bgh, error_base_name + ".bgh", CreateMode::write_only);
  create_or_fail(db.bgm, error_base_name + ".bgm", CreateMode::write_only);

  db.created = true;
}
