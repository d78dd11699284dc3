// The name library: its directory, the block lists of its 15 parts (the
// continuation scheme of long parts and its warnings), lookups across block
// boundaries, and the read errors of a damaged ".lib". The fixture library's
// blocks lie out of order, so a reader that ignores a block list reads the
// wrong bytes.
#include "database/name_library.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "source_fixture.h"
#include "support/captured_output.h"
#include "support/file_bytes.h"
#include "support/program_runner.h"

namespace {

// A written ".lib", opened, with the console its loader writes to.
struct LibraryUnderTest {
  std::string path;
  // What the fixture writer recorded while laying out the file, such as block lists and name
  // offsets; the tests compare the loaded library with it. Its bytes stay as first written even
  // when a patch changes the file.
  LibraryImage image;
  InputFile lib{4096};
  NameLibrary library;
  CapturedOutput console;
};

using LibraryPatch = std::function<void(Bytes&, const LibraryImage&)>;

// Writes a library, optionally rewrites the file with patched bytes, and opens it without loading
// it, so that a test can expect the load itself to fail.
std::unique_ptr<LibraryUnderTest> write_library(const std::filesystem::path& base,
                                                const FixtureLibrary& library,
                                                const LibraryPatch& patch = nullptr) {
  auto under_test = std::make_unique<LibraryUnderTest>();
  FixtureDatabase fixture;
  fixture.library = library;
  under_test->image = write_database(base, fixture).library;
  under_test->path = member_path(base, Member::lib).string();
  if (patch) {
    // The patch works on a copy, since it also reads the image to find the places to change.
    Bytes bytes = under_test->image.bytes;
    patch(bytes, under_test->image);
    write_file_bytes(under_test->path, bytes);
  }
  // ASSERT_TRUE cannot be used here: on failure it returns without a value, which a function that
  // returns a pointer does not allow.
  EXPECT_TRUE(under_test->lib.open(under_test->path));
  return under_test;
}

// Runs the loader with its warnings sent to the captured console. The flush comes before the
// return so that a test can compare console.text() right after it.
void load(LibraryUnderTest& t) {
  OutputFile console(4096);
  console.attach(t.console.descriptor());
  load_name_library(t.lib, t.path, t.library, console);
  console.flush();
}

// Finds a name through the two parts of its group, the pointers and the strings. A read error ends
// the run, so tests that expect one wrap the call in exit_of.
std::string lookup(LibraryUnderTest& t, NameGroup group, uint16_t number) {
  NameBuffer name;
  lookup_name(t.lib, t.path, t.library, number, static_cast<LibraryPart>(pointers_part_of(group)),
              static_cast<LibraryPart>(strings_part_of(group)), name);
  return std::string(reinterpret_cast<const char*>(name.text), name.length);
}

// The quiet reader's name, or nothing where it gives up.
std::optional<std::string> read_quietly(LibraryUnderTest& t, NameGroup group, uint16_t number) {
  NameBuffer name;
  // A false result becomes nullopt, which keeps a failed read apart from a stored name that is
  // empty.
  if (!read_name_quietly(t.lib, t.library, number,
                         static_cast<LibraryPart>(pointers_part_of(group)),
                         static_cast<LibraryPart>(strings_part_of(group)), name)) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(name.text), name.length);
}

std::string read_error(const LibraryUnderTest& t) {
  return "\nError reading file " + t.path + "\n";
}

// Names of many lengths, so that they meet the block boundaries at many offsets.
std::vector<std::string> varied_names(const std::string& prefix, size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    std::string name = prefix + std::to_string(i + 1);
    // The padding runs through every length from 0 to 60 in each 61 names, because 37 and 61 have
    // no common factor: the second name gets 37 letters b, the third 74 % 61 = 13 letters c.
    name.append((i * 37) % 61, static_cast<char>('a' + i % 26));
    names.push_back(name);
  }
  return names;
}

class NameLibraryTest : public ::testing::Test {
 protected:
  std::unique_ptr<LibraryUnderTest> write(const FixtureLibrary& library,
                                          const LibraryPatch& patch = nullptr) {
    return write_library(base, library, patch);
  }

  // Must stay declared before base, which is built from it.
  TemporaryDirectory directory;
  std::filesystem::path base = directory / "names";
};

TEST_F(NameLibraryTest, WriterLibraryLoadsAndEveryNameLooksUp) {
  FixtureLibrary library;
  library.players = varied_names("Player ", 600);
  // The length of a stored name is one byte, so 255 characters is the longest a name can be.
  library.players[7] = std::string(255, 'L');
  library.sites = varied_names("Site ", 40);
  library.events = varied_names("Event ", 30);
  library.openings = varied_names("Opening ", 5);
  library.annotators = varied_names("Annotator ", 3);
  auto t = write(library);
  load(*t);
  EXPECT_EQ(t->console.text(), "");
  // All parts are compared, including the index parts, which the lookups below do not go through.
  for (int part = 0; part < library_part_count; ++part) {
    EXPECT_EQ(t->library.block_lists[part], t->image.block_lists[part]) << "part " << part + 1;
  }
  for (NameGroup group : {NameGroup::names, NameGroup::sites, NameGroup::events,
                          NameGroup::openings, NameGroup::annotators}) {
    const auto& names = group_names(library, group);
    EXPECT_EQ(name_count(t->library, static_cast<LibraryPart>(pointers_part_of(group))),
              names.size());
    // Name numbers start at 1, so the name at index i has number i + 1; 0 is kept for an unknown
    // name.
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(lookup(*t, group, static_cast<uint16_t>(i + 1)), names[i])
          << "group " << static_cast<int>(group) << " number " << i + 1;
      ASSERT_EQ(read_quietly(*t, group, static_cast<uint16_t>(i + 1)), names[i]);
    }
  }
}

// Names that lie whole in the buffer are given in place, the others (across
// a block boundary, or outside the buffer) in the spare buffer: the bytes are
// the same either way, and as many as `readable` may be loaded.
TEST_F(NameLibraryTest, NamesFoundInPlaceOrCopiedAreTheSame) {
  FixtureLibrary library;
  library.players = varied_names("Player ", 600);
  for (bool preloaded : {false, true}) {
    SCOPED_TRACE(preloaded ? "preloaded" : "4096-byte buffer");
    auto t = write(library);
    load(*t);
    // Preloading comes after the load, so both passes load the library through the small buffer
    // and differ only in how the names are found.
    if (preloaded) t->lib.preload(1 << 20);
    size_t in_place = 0;
    NameBuffer spare;
    for (size_t i = 0; i < library.players.size(); ++i) {
      const NameText found = find_name(t->lib, t->path, t->library, static_cast<uint16_t>(i + 1),
                                       pointers_to_names, LibraryPart::names, spare);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(found.text), found.length),
                library.players[i]);
      ASSERT_GE(found.readable, found.length);
      // A pointer other than spare.text is the sign that nothing was copied. The name is compared
      // before the next call, which may reuse the spare buffer or move the file's own.
      if (found.text != spare.text) ++in_place;
    }
    EXPECT_GT(in_place, 0u);
    if (preloaded) {
      // A name of about 41 bytes on average makes 600 names fill some 24 blocks, and at most one
      // name lies across each boundary. So about 24 names need copying, well below the 60 that
      // this limit leaves room for.
      EXPECT_GT(in_place, library.players.size() * 9 / 10);
    }
  }
}

TEST_F(NameLibraryTest, PartCountOtherThan15EndsTheRunBeforeTheDirectoryIsRead) {
  // 15 is the one count accepted; -1 also checks that the number is read and printed as signed.
  for (int16_t count : {14, 16, 0, -1}) {
    FixtureLibrary library;
    library.part_count = count;
    // Nothing after the count is in the file: reading on would be a read error.
    auto t = write(library, [](Bytes& bytes, const LibraryImage&) { bytes.resize(262); });
    expect_fatal(exit_of([&] { load(*t); }),
                 "\nNumber of indices = " + std::to_string(count) + "\n");
    EXPECT_EQ(t->console.text(), "");
  }
}

TEST_F(NameLibraryTest, BlockCountFollowsByteLength) {
  // The block count is the length divided by 1024 and rounded up, but at least one: an empty part
  // still has a block in its list.
  const std::pair<uint32_t, size_t> cases[] = {{0, 1},    {1, 1},    {1024, 1},
                                               {1025, 2}, {2048, 2}, {2049, 3}};
  const int part = index_part_of(NameGroup::openings);
  for (auto [length, blocks] : cases) {
    FixtureLibrary library;
    library.parts[part].content = filler_bytes(length, 3);
    auto t = write(library);
    load(*t);
    // The count is checked against the table above as well as against the image, so that a mistake
    // shared by writer and loader would still show.
    EXPECT_EQ(t->library.block_lists[part].size(), blocks) << "byte_length " << length;
    EXPECT_EQ(t->library.block_lists[part], t->image.block_lists[part]) << "byte_length " << length;
  }
}

TEST_F(NameLibraryTest, LongPartsContinueTheirBlockListInAContinuationBlock) {
  // Blocks needed by the Sites part; the last site sits in its last block.
  for (uint32_t blocks : {511u, 512u, 1023u, 1024u}) {
    SCOPED_TRACE("blocks " + std::to_string(blocks));
    FixtureLibrary library;
    library.sites = {"First site", "Last site"};
    // Puts the second site at offset 100 of the last block needed, which makes the part that long:
    // for 512 blocks it lies at 511 * 1024 + 100 = 523364.
    library.placements = {{NameGroup::sites, 2, 100, (blocks - 1) * library_block_size}};
    auto t = write(library);
    const int part = strings_part_of(NameGroup::sites);
    // Checks the fixture before the loader: without the intended number of blocks the case would
    // not reach the edge it is meant for.
    ASSERT_EQ(t->image.block_lists[part].size(), blocks);
    load(*t);
    // A list block holds 512 two-byte entries. In a long part entry 511 links to the continuation
    // block, so 511 + 512 = 1023 numbers fit. The four counts lie on both sides of the first 511
    // and of the full 1023. At 1024 the loader warns but goes on, and the list and the last site
    // must still come out right.
    EXPECT_EQ(t->library.block_lists[part], t->image.block_lists[part]);
    EXPECT_EQ(lookup(*t, NameGroup::sites, 1), "First site");
    EXPECT_EQ(lookup(*t, NameGroup::sites, 2), "Last site");
    std::string warnings;
    if (blocks > 1023) {
      warnings = "\nA .lib file part with \"Sites\" is too long - " +
                 std::to_string(t->image.contents[part].size()) +
                 " bytes\nLast \"Sites\" in the .lib file can be wrong or unreadable\n";
    }
    EXPECT_EQ(t->console.text(), warnings);
  }
}

TEST_F(NameLibraryTest, TooLongWarningsNameThePartAndItsGroup) {
  struct Case {
    int part;
    const char* part_name;
    const char* group_name;
  };
  // The first quoted name is that of the part, which depends on its kind: pointers, index or
  // strings. The second is that of the group. Each of the five groups appears once, and each kind
  // at least once.
  const Case cases[] = {
      {pointers_part_of(NameGroup::events), "Pointers to Events", "Events"},
      {index_part_of(NameGroup::sites), "Index of Sites", "Sites"},
      {strings_part_of(NameGroup::names), "Names", "Names"},
      {pointers_part_of(NameGroup::openings), "Pointers to Openings", "Openings"},
      {index_part_of(NameGroup::annotators), "Index of Annotators", "Annotators"},
  };
  constexpr uint32_t length = 1023 * 1024 + 1;  // the first length of 1024 blocks
  for (const auto& c : cases) {
    FixtureLibrary library;
    library.events = {"An event"};
    // Min_length stretches the tested part alone, and the event is there for the lookup below: a
    // warning must not stop the load or spoil names near the start, even when the long part holds
    // the pointers to events.
    library.parts[c.part].min_length = length;
    auto t = write(library);
    load(*t);
    EXPECT_EQ(t->console.text(), std::string("\nA .lib file part with \"") + c.part_name +
                                     "\" is too long - 1047553 bytes\nLast \"" + c.group_name +
                                     "\" in the .lib file can be wrong or unreadable\n");
    EXPECT_EQ(lookup(*t, NameGroup::events, 1), "An event") << c.part_name;
  }
}

TEST_F(NameLibraryTest, NumberZeroIsAQuestionMarkWithoutReadingTheFile) {
  FixtureLibrary library;
  library.players = {"Somebody"};
  auto t = write(library);
  load(*t);
  // Closing the file makes any attempt to read it fail, so the question marks below can only come
  // from the number itself.
  t->lib.close();
  EXPECT_EQ(lookup(*t, NameGroup::names, 0), "?");
  EXPECT_EQ(lookup(*t, NameGroup::events, 0), "?");
  // With the file closed, any other number is a read error.
  expect_fatal(exit_of([&] { lookup(*t, NameGroup::names, 1); }), read_error(*t));
}

TEST_F(NameLibraryTest, StoredEmptyNameIsEmptyNotAQuestionMark) {
  FixtureLibrary library;
  // The first name is stored with length 0 and has a number of its own, unlike number 0, which
  // stands for no stored name.
  library.players = {"", "Second"};
  auto t = write(library);
  load(*t);
  EXPECT_EQ(lookup(*t, NameGroup::names, 1), "");
  EXPECT_EQ(lookup(*t, NameGroup::names, 2), "Second");
}

TEST_F(NameLibraryTest, PointersCrossingABlockBoundary) {
  // The pointer of n is at 4n + 21: number 250 takes bytes 1021-1024, three
  // in the first block and one in the second, and so every 256th after it.
  FixtureLibrary library;
  // The pointer of number 800 is at 4 * 800 + 21 = 3221, so the pointers spread over four blocks
  // and three boundaries can be tested.
  library.players = numbered_names("Player", 800);
  auto t = write(library);
  load(*t);
  // 249 ends at byte 1020, whole in the first block, and 251 starts at 1025, whole in the second.
  // 506 starts at 2045 and 762 at 3069, and each has its last byte in the following block.
  for (uint16_t number : {249, 250, 251, 506, 762}) {
    EXPECT_EQ(lookup(*t, NameGroup::names, number), library.players[number - 1]);
  }
}

TEST_F(NameLibraryTest, NamesCrossingABlockBoundary) {
  struct Case {
    uint16_t block_offset;  // of the length byte
    size_t length;
  };
  // A name takes its length byte and then its text: 1000 + 1 + 23 = 1024 just fills the block. At
  // 800 a name of 255 characters has 223 in this block and 32 in the next, while at 0 it ends at
  // 256 and crosses nothing.
  const Case cases[] = {
      {1000, 23},  // ends exactly at the block's end
      {1000, 24},  // one character in the next block
      {1000, 30},  // 23 here, 7 in the next block
      {1023, 5},   // the length byte is the block's last: all text in the next
      {1023, 0},   // an empty name in the block's last byte
      {1023, 255}, {800, 255}, {0, 255},
  };
  FixtureLibrary library;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each name repeats a letter of its own, so a piece taken from another name's bytes would show
    // in the comparison.
    library.sites.push_back(std::string(cases[i].length, static_cast<char>('A' + i)));
    library.placements.push_back(
        {NameGroup::sites, static_cast<uint16_t>(i + 1), cases[i].block_offset, 0});
  }
  auto t = write(library);
  load(*t);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("length " + std::to_string(cases[i].length) + " at " +
                 std::to_string(cases[i].block_offset));
    // Makes sure that the writer put the length byte where the case wants it; elsewhere the name
    // might cross no boundary and the lookup would prove nothing.
    ASSERT_EQ(t->image.name_offsets[1][i] % library_block_size, cases[i].block_offset);
    EXPECT_EQ(lookup(*t, NameGroup::sites, static_cast<uint16_t>(i + 1)), library.sites[i]);
  }
}

TEST_F(NameLibraryTest, LookupSeeksBeforeEveryRead) {
  FixtureLibrary library;
  library.players = {"White", "Black"};
  library.sites = {"Somewhere"};
  auto t = write(library);
  load(*t);
  EXPECT_EQ(lookup(*t, NameGroup::names, 2), "Black");
  // A whole-file copy through the shared stream moves it elsewhere.
  std::vector<uint8_t> copy(t->image.bytes.size());
  // The copy leaves the stream at the end of the file. A lookup that trusted the position left by
  // the one before would now read the wrong bytes, even for the same name.
  ASSERT_TRUE(t->lib.seek(0));
  ASSERT_EQ(t->lib.read(copy.data(), copy.size()), copy.size());
  EXPECT_EQ(lookup(*t, NameGroup::names, 2), "Black");
  EXPECT_EQ(lookup(*t, NameGroup::sites, 1), "Somewhere");
}

// ---------------------------------------------------------------------------
// Damaged libraries: every failure is a read error of the ".lib".

struct Damage {
  const char* what;
  // Changes the library before it is written, so the writer lays out the file with the fault in
  // it. Null when the patch alone does the damage.
  std::function<void(FixtureLibrary&)> tweak;
  // Changes the bytes after they are written, for faults that need the finished layout, such as
  // the place of a list block. It may be null too.
  LibraryPatch patch;
};

void set_u16(Bytes& bytes, uint64_t offset, uint16_t value) {
  store_u16le_at(bytes, static_cast<size_t>(offset), value);
}

// Gives the place in the file of one two-byte entry of a part's first list block: entry 511 of
// list block 3 is at 3 * 1024 + 1022 = 4094. The cast makes the product 64 bits wide.
uint64_t list_entry_offset(const LibraryImage& image, int part, uint32_t entry) {
  return static_cast<uint64_t>(image.list_blocks[part]) * library_block_size + 2 * entry;
}

TEST_F(NameLibraryTest, DamagedDirectoryOrBlockListIsAReadError) {
  const int long_part = strings_part_of(NameGroup::names);
  // 1100 blocks are more than one list block can number, so the list must go on in a continuation
  // block, whose link the last two cases change.
  auto make_long = [long_part](FixtureLibrary& l) { l.parts[long_part].min_length = 1100 * 1024; };
  const Damage cases[] = {
      {"file ends before the part count", nullptr,
       [](Bytes& b, const LibraryImage&) { b.resize(261); }},
      {"file ends inside the directory", nullptr,
       [](Bytes& b, const LibraryImage&) { b.resize(262 + 15 * 23 - 1); }},
      {"list block past the end of the file",
       [](FixtureLibrary& l) { l.parts[2].list_block = 30000; }, nullptr},
      {"negative list block", [](FixtureLibrary& l) { l.parts[2].list_block = -1; }, nullptr},
      {"file ends inside the last list block", nullptr,
       [](Bytes& b, const LibraryImage& image) {
         // The list block that lies last in the file is cut to a single byte, half an entry. The
         // other list blocks lie before it and stay complete.
         uint16_t last = *std::max_element(image.list_blocks.begin(), image.list_blocks.end());
         b.resize(static_cast<size_t>(last) * library_block_size + 1);
       }},
      {"continuation link past the end of the file", make_long,
       [long_part](Bytes& b, const LibraryImage& image) {
         // Block 60000 would start at byte 61,440,000, far beyond a file of little more than a
         // megabyte.
         set_u16(b, list_entry_offset(image, long_part, 511), 60000);
       }},
      {"continuation runs past the end of the file", make_long,
       [long_part](Bytes& b, const LibraryImage& image) {
         // The link itself is valid here, but 1100 - 511 = 589 entries are still to come. They
         // take 1178 bytes, and the file's last block has 1024.
         auto last_block = static_cast<uint16_t>(b.size() / library_block_size - 1);
         set_u16(b, list_entry_offset(image, long_part, 511), last_block);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureLibrary library;
    library.players = {"Anyone"};
    if (c.tweak) c.tweak(library);
    auto t = write(library, c.patch);
    expect_fatal(exit_of([&] { load(*t); }), read_error(*t));
  }
}

TEST_F(NameLibraryTest, PointerOrNameOutsideItsPartIsAReadError) {
  // Here the directory and the block lists can be read, so the load succeeds and the damage shows
  // only when this player is looked up.
  struct LookupDamage {
    Damage damage;
    uint16_t number;  // of a player
  };
  const int pointers = pointers_part_of(NameGroup::names);
  const int strings = strings_part_of(NameGroup::names);
  auto crossing_name = [](FixtureLibrary& l) {
    // With the length byte at 1000, 23 of the 30 characters are in the first block and 7 in the
    // second, so the name needs two entries of the block list.
    l.players = {std::string(30, 'n')};
    l.placements = {{NameGroup::names, 1, 1000, 0}};
  };
  // These cases go past the end of a part's block list or of the file. Number 300 has its pointer
  // at 4 * 300 + 21 = 1221, in a second block that a part with one player does not have. Number
  // 250 needs byte 1024, which a byte length of 1024 leaves out. A pointer of 5000 falls in the
  // fifth block of a strings part that has one.
  const LookupDamage cases[] = {
      {{"number past its pointers part", nullptr, nullptr}, 300},
      {{"pointer crossing out of its block list",
        [](FixtureLibrary& l) {
          l.players = numbered_names("P", 250);
          l.parts[pointers_part_of(NameGroup::names)].byte_length = 1024;
        },
        nullptr},
       250},
      {{"pointer past its strings part",
        [](FixtureLibrary& l) {
          l.pointer_overrides = {{NameGroup::names, 1, 5000}};
        },
        nullptr},
       1},
      {{"name crossing out of its block list",
        [crossing_name](FixtureLibrary& l) {
          crossing_name(l);
          l.parts[strings_part_of(NameGroup::names)].byte_length = 1024;
        },
        nullptr},
       1},
      {{"pointer block past the end of the file", nullptr,
        [pointers](Bytes& b, const LibraryImage& image) {
          set_u16(b, list_entry_offset(image, pointers, 0), 60000);
        }},
       1},
      {{"name block past the end of the file", nullptr,
        [strings](Bytes& b, const LibraryImage& image) {
          set_u16(b, list_entry_offset(image, strings, 0), 60000);
        }},
       1},
      {{"second piece of a name past the end of the file", crossing_name,
        [strings](Bytes& b, const LibraryImage& image) {
          set_u16(b, list_entry_offset(image, strings, 1), 60000);
        }},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage.what);
    FixtureLibrary library;
    library.players = {"Anyone"};
    if (c.damage.tweak) c.damage.tweak(library);
    auto t = write(library, c.damage.patch);
    load(*t);
    // Both readers meet the same damage: the quiet one must return without a name, the other must
    // end the run with the read error.
    EXPECT_EQ(read_quietly(*t, NameGroup::names, c.number), std::nullopt);
    expect_fatal(exit_of([&] { lookup(*t, NameGroup::names, c.number); }), read_error(*t));
  }
}

}  // namespace
