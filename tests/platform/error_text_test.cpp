// The program's own texts of errno values: word for word the GNU C
// library's, so that the messages on Linux stay what they were and those on
// Windows read the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

TEST(ErrorText, EveryKnownValueReadsAsTheCLibraryReadsIt) {
  // Every value up to well past the last the program can meet: those the
  // table knows are glibc's texts, the others its "Unknown error N".
  int known = 0;
  for (int number = 0; number < 200; ++number) {
    SCOPED_TRACE(number);
    const std::string text = platform::error_text(number);
    if (text.rfind("Unknown error ", 0) == 0) {
      EXPECT_EQ(text, "Unknown error " + std::to_string(number));
      continue;
    }
    ++known;
    EXPECT_EQ(text, std::strerror(number));
  }
  EXPECT_GT(known, 30);
  EXPECT_EQ(platform::error_text(-5), "Unknown error -5");
}

TEST(ErrorText, TheValuesFileOperationsGive) {
  for (int number : {ENOENT, EACCES, EISDIR, ENOTDIR, ENAMETOOLONG, ELOOP, ENOSPC, EROFS, EMFILE,
                     ENFILE, EIO, EPIPE, EFBIG, EDQUOT, EPERM, ETXTBSY, ENXIO, EOVERFLOW}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(platform::error_text(number), std::strerror(number));
    EXPECT_NE(platform::error_text(number).rfind("Unknown error", 0), 0u);
  }
}
