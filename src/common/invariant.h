// PAWNSHIFT_ASSERT(condition): an invariant of the program's own making,
// never a fault of the input (bad input has its own messages). Checked in
// the test, sanitizer and fuzz builds, where a broken one aborts with its
// place and text before it can write past a buffer; absent from the release
// build, which pays nothing for it.
#pragma once

#if defined(PAWNSHIFT_CHECK_INVARIANTS)
#include <cstdio>
#include <cstdlib>

[[noreturn, gnu::cold]] inline void fail_invariant(const char* condition, const char* file,
                                                   int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}
#define PAWNSHIFT_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : fail_invariant(#condition, __FILE__, __LINE__))
#else
#define PAWNSHIFT_ASSERT(condition) static_cast<void>(0)
#endif
