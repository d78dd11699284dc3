// The error database's game count: written anew after each game, and once
// more when the run is over, when its files are closed.
#include <cstdint>
#include <initializer_list>

#include "common/byte_order.h"
#include "common/process_exit.h"
#include "errordb/error_database.h"

namespace {

// Where ".bfi" and the bit files hold their game count.
constexpr uint64_t bfi_count_offset = 49;
constexpr uint64_t bit_file_count_offset = 85;

}  // namespace

void write_error_game_count(ErrorDatabase& db, uint32_t games) {
  // Games are rare: a few system calls each cost nothing to speak of.
  for (ErrorFile* file :
       {&db.bgh, &db.bba, &db.bgb, &db.bma, &db.bgm, &db.bic, &db.bid, &db.bim, &db.bis}) {
    if (!file->flush()) fail_write("");
  }
  uint8_t count[4];
  store_u32le(count, games);
  // In place: the bit files go on growing at their end.
  if (!db.bfi.write_in_place(bfi_count_offset, count, sizeof count)) fail_write("");
  for (ErrorFile* bits : {&db.bic, &db.bid, &db.bim, &db.bis}) {
    if (!bits->write_in_place(bit_file_count_offset, count, sizeof count)) fail_write("");
  }
}

void finish_error_database(ErrorDatabase& db, uint32_t games_with_error) {
  if (!db.created) return;
  uint8_t count[4];
  store_u32le(count, games_with_error);

  if (!db.bfi.seek(bfi_count_offset)) fail_read("");
  if (!db.bfi.write(count, sizeof count) || !db.bfi.close()) fail_write("");
  for (ErrorFile* bits : {&db.bic, &db.bid, &db.bim, &db.bis}) {
    if (!bits->seek(bit_file_count_offset)) fail_read("");
    if (!bits->write(count, sizeof count)) fail_write("");
  }
  // Closing writes out what is still buffered, so a failure there is a
  // failed write of the export and is reported as one.
  for (ErrorFile* file :
       {&db.bic, &db.bid, &db.bim, &db.bis, &db.bba, &db.bma, &db.bgb, &db.bgh, &db.bgm}) {
    if (!file->close()) fail_write("");
  }
}
