// The fixture writer that every later test relies on, checked against the
// file layouts byte by byte where no reader of this program looks: the bit
// files, the capture lists, the overrides, and the block order of the name
// library.
#include "support/tesmar_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/file_bytes.h"
#include "support/program_runner.h"

namespace {

FixtureDatabase three_games() {
  FixtureDatabase fixture;
  // Each game is header, score, captures. The lengths differ, and the second game has no captures,
  // so a swapped part or a wrong offset shows up.
  fixture.games = {{{}, {1, 2, 3}, {9, 9}}, {{}, {4}, {}}, {{}, {5, 6}, {7, 7, 7}}};
  return fixture;
}

std::vector<uint32_t> offsets_in(const Bytes& bytes) {
  std::vector<uint32_t> offsets;
  // Fewer than four bytes at the end are ignored, so this alone does not prove that the file
  // length is a multiple of four.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) offsets.push_back(load_u32le_at(bytes, at));
  return offsets;
}

TEST(TesmarWriter, GameFilesLieBackToBackWithTheirOffsets) {
  const FixtureDatabase fixture = three_games();
  // Scores of 3, 1 and 2 bytes start at 0, 3 and 4. Captures of 2, 0 and 3 bytes start at 0, 2 and
  // 2, the empty list sharing its offset with the next one.
  EXPECT_EQ(offsets_in(*member_bytes(fixture, Member::bba)), (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_EQ(*member_bytes(fixture, Member::bgb), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(offsets_in(*member_bytes(fixture, Member::bma)), (std::vector<uint32_t>{0, 2, 2}));
  EXPECT_EQ(*member_bytes(fixture, Member::bgm), (Bytes{9, 9, 7, 7, 7}));

  Bytes bgh = *member_bytes(fixture, Member::bgh);
  ASSERT_EQ(bgh.size(), 72u);
  EXPECT_EQ(Bytes(bgh.begin(), bgh.begin() + 24), header_bytes(FixtureHeader{}));
}

TEST(TesmarWriter, HeaderFieldsSitAtTheirOffsets) {
  // Every byte except those of the result is its own offset plus one: 0x0201 is stored as 01 02 at
  // offsets 0 and 1. A field that is moved, swapped or in the wrong byte order therefore fails at
  // a byte the message names.
  FixtureHeader h{0x0201, 0x0403, -2,     0x0807,      0x0A09, 0x0C0B,
                  0x0E0D, 0x100F, 0x1211, 0x16151413u, 0x1817};
  Bytes b = header_bytes(h);
  ASSERT_EQ(b.size(), 24u);
  for (size_t i = 0; i < 24; ++i) {
    if (i == 4 || i == 5) continue;  // the result, -2 = 0xFFFE
    EXPECT_EQ(b[i], i + 1) << "byte " << i;
  }
  EXPECT_EQ(b[4], 0xFE);
  EXPECT_EQ(b[5], 0xFF);
}

TEST(TesmarWriter, InformationAndBitFilesCarryCountAndName) {
  FixtureDatabase fixture = three_games();
  Bytes bfi = *member_bytes(fixture, Member::bfi);
  EXPECT_EQ(bfi.size(), bfi_length);
  EXPECT_EQ(load_u32le_at(bfi, 49), 3u);

  // The declared count now differs from the number of games, which shows that the count field
  // follows the former and the file size the latter.
  fixture.game_count = 0x01020304;
  fixture.database_name = "TENLETTERS";
  // These sizes straddle the rounding: 3 and 8 games need one byte after the header, 9 need two.
  for (size_t games : {3u, 8u, 9u}) {
    fixture.games.resize(games);
    std::set<Bytes> distinct;
    for (Member m : {Member::bic, Member::bid, Member::bim, Member::bis}) {
      Bytes bits = *member_bytes(fixture, m);
      EXPECT_EQ(bits.size(), 89 + (games + 7) / 8);
      // Ten characters fill the room exactly, from 75 to 84, right up to the count at 85.
      EXPECT_EQ(bits[74], 10);
      EXPECT_EQ(std::string(bits.begin() + 75, bits.begin() + 85), "TENLETTERS");
      EXPECT_EQ(load_u32le_at(bits, 85), 0x01020304u);
      // The 74 bytes before the name are filler, so they differ only through the seed of each
      // member.
      distinct.insert(Bytes(bits.begin(), bits.begin() + 74));
    }
    EXPECT_EQ(distinct.size(), 4u) << "each bit file has its own leading bytes";
  }
  EXPECT_EQ(load_u32le_at(*member_bytes(fixture, Member::bfi), 49), 0x01020304u);

  fixture.database_name = "ELEVENCHARS";
  EXPECT_THROW(member_bytes(fixture, Member::bic), std::invalid_argument);
}

TEST(TesmarWriter, OverridesReplaceOmitAndTruncate) {
  TemporaryDirectory directory;
  const auto base = directory / "db";
  FixtureDatabase fixture = three_games();
  // This first write puts all the files in place, so the later check on ".ndx" proves a removal
  // and not just a file never written.
  write_database(base, fixture);
  for (Member m : all_members) {
    EXPECT_EQ(read_file_bytes(member_path(base, m)), *member_bytes(fixture, m))
        << member_extension(m);
  }

  // 30 of 72 bytes cuts inside the second 24-byte record.
  fixture.member(Member::bgh).truncate_at = 30;
  fixture.member(Member::bdy).raw = Bytes{1, 2, 3};
  fixture.member(Member::dsc).raw = Bytes{1, 2, 3};
  // Raw bytes and a cut together: the result {1, 2} shows that the cut applies to the replacement.
  fixture.member(Member::dsc).truncate_at = 2;
  fixture.member(Member::ndx).omit = true;
  write_database(base, fixture);
  EXPECT_EQ(read_file_bytes(member_path(base, Member::bgh)).size(), 30u);
  EXPECT_EQ(read_file_bytes(member_path(base, Member::bdy)), (Bytes{1, 2, 3}));
  EXPECT_EQ(read_file_bytes(member_path(base, Member::dsc)), (Bytes{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(member_path(base, Member::ndx)));
  EXPECT_EQ(member_path(base, Member::bis).filename(), "db.bis");
}

TEST(TesmarWriter, LibraryBlocksLieOutOfOrderEachUsedOnce) {
  FixtureLibrary library;
  library.players = numbered_names("Player", 700);
  library.sites = numbered_names("Site", 120);
  library.events = numbered_names("Event", 3);
  library.parts[index_part_of(NameGroup::events)].min_length = 600 * 1024;  // a continuation
  const LibraryImage image = build_name_library(library);

  EXPECT_EQ(image.bytes.size() % library_block_size, 0u);
  std::set<uint16_t> used{0};  // block 0 is the directory
  // insert reports false for a block already in the set, so a block claimed twice fails here with
  // its number.
  auto use = [&](uint16_t block) { EXPECT_TRUE(used.insert(block).second) << "block " << block; };
  for (int part = 0; part < library_part_count; ++part) {
    const auto& list = image.block_lists[part];
    // A list of one block is sorted by nature and says nothing about the order.
    if (list.size() >= 2) {
      EXPECT_FALSE(std::is_sorted(list.begin(), list.end())) << "part " << part;
    }
    for (uint16_t block : list) use(block);
    use(image.list_blocks[part]);
  }
  const int long_part = index_part_of(NameGroup::events);
  // Block 0 is the directory, so 0 cannot stand for a real continuation block.
  EXPECT_NE(image.continuation_blocks[long_part], 0);
  use(image.continuation_blocks[long_part]);
  // No block was claimed twice, so a block in the file that nothing refers to would make the right
  // side larger.
  EXPECT_EQ(used.size(), image.bytes.size() / library_block_size);

  // Directory: the count at 260, then per part its length and first list block.
  EXPECT_EQ(image.bytes[260] | image.bytes[261] << 8, 15);
  // Entries are 23 bytes apart from 262 on. Each begins with a four-byte length, followed by the
  // two-byte number of the block that holds the part's list.
  const size_t names_entry = 262 + 23 * strings_part_of(NameGroup::names);
  EXPECT_EQ(load_u32le_at(image.bytes, names_entry),
            image.contents[strings_part_of(NameGroup::names)].size());
  EXPECT_EQ(image.bytes[names_entry + 4] | image.bytes[names_entry + 5] << 8,
            image.list_blocks[strings_part_of(NameGroup::names)]);

  EXPECT_EQ(build_name_library(library).bytes, image.bytes) << "the same every time";
}

TEST(TesmarWriter, PlacementsAndPointerOverrides) {
  FixtureLibrary library;
  library.players = {"One", "Two", "Three"};
  library.placements = {{NameGroup::names, 2, 1023, 0}, {NameGroup::names, 3, 5, 3000}};
  library.pointer_overrides = {{NameGroup::names, 1, 0xDEADBEEF}};
  const LibraryImage image = build_name_library(library);
  // "Two" has its length byte at 1023, so its letters begin at 1024, across a multiple of 1024.
  // "Three" lands at 3077, which is 3 * 1024 + 5 and past 3000.
  EXPECT_EQ(image.name_offsets[0], (std::vector<uint32_t>{0, 1023, 3077}));
  const Bytes& pointers = image.contents[pointers_part_of(NameGroup::names)];
  // Three pointers of four bytes follow the first 25 bytes. The override changes the first pointer
  // only: name_offsets still gives 0 for "One", and the second pointer at 29 keeps 1023.
  ASSERT_EQ(pointers.size(), 25u + 12);
  EXPECT_EQ(load_u32le_at(pointers, 25), 0xDEADBEEFu);
  EXPECT_EQ(load_u32le_at(pointers, 29), 1023u);
  const Bytes& strings = image.contents[strings_part_of(NameGroup::names)];
  // Reading up to the end also checks that nothing follows the last name.
  EXPECT_EQ(std::string(strings.begin() + 3077, strings.end()), "\x05Three");
  uint64_t at = library_file_offset(image, strings_part_of(NameGroup::names), 1023);
  EXPECT_EQ(image.bytes[at], 3);  // the length byte of "Two"

  // There are only three players, so a placement for a fourth name must be refused.
  library.placements = {{NameGroup::names, 4, 0, 0}};
  EXPECT_THROW(build_name_library(library), std::invalid_argument);
}

}  // namespace
