// A very small test harness: the same test programs run on the host and,
// under qemu, on the big-endian target, so it needs nothing but libc.
//
//   TEST(crc_of_empty) { CHECK_EQ(crc(""), 0u); }
//   int main() { return testlib::run_all(); }   // or TEST_MAIN()
#pragma once
#include <cstdio>
#include <cstring>

namespace testlib {
// Tests register themselves before main starts: a static object per TEST links its case into one
// shared list, which run_all walks in order. A failed check prints to stderr, bumps a shared
// counter and lets the case go on. That counter decides both the ok or FAIL label and the exit
// status.
struct Case { const char *name; void (*fn)(); Case *next; };
inline Case *&head() { static Case *h = nullptr; return h; }
inline int &failures() { static int f = 0; return f; }
struct Register {
  // Linked into the list by address, so a Register must stay in place until run_all is done; TEST
  // makes it static.
  Case c;
  Register(const char *n, void (*f)()) : c{n, f, nullptr} {
    // p points at the link to fill, not at a node, so an empty list needs no special case: the
    // first Case goes straight into head().
    Case **p = &head();
    while (*p) p = &(*p)->next;   // keep the order of the file
    *p = &c;
  }
};
inline int run_all() {
  int cases = 0;
  for (Case *c = head(); c; c = c->next) {
    // The counter is never reset, so a case is judged by its change: from 2 to 3 is FAIL, 3 to 3
    // is ok.
    int before = failures();
    c->fn();
    ++cases;
    std::printf("%s %s\n", failures() == before ? "ok  " : "FAIL", c->name);
  }
  std::printf("%d cases, %d failed checks\n", cases, failures());
  // Not the raw count: POSIX keeps only the low 8 bits of an exit status, so 256 failures would
  // read as 0.
  return failures() ? 1 : 0;
}
}  // namespace testlib

// Ends in an open function header, so the braces after TEST(name) become the body.
#define TEST(name)                                              \
  static void test_##name();                                    \
  static testlib::Register reg_##name(#name, test_##name);      \
  static void test_##name()

#define CHECK(cond)                                                         \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: CHECK(%s) failed\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      ++testlib::failures();                                                \
    }                                                                       \
  } while (0)

// Integers of any type, compared and printed as long long.
#define CHECK_EQ(a, b)                                                          \
  do {                                                                          \
    long long va_ = (long long)(a), vb_ = (long long)(b);                       \
    if (va_ != vb_) {                                                           \
      std::fprintf(stderr, "%s:%d: CHECK_EQ(%s, %s): %lld != %lld\n", __FILE__, \
                   __LINE__, #a, #b, va_, vb_);                                 \
      ++testlib::failures();                                                    \
    }                                                                           \
  } while (0)

// A null on either side fails, even when both are null, and never reaches strcmp.
#define CHECK_STREQ(a, b)                                                        \
  do {                                                                           \
    const char *sa_ = (a), *sb_ = (b);                                           \
    if (!sa_ || !sb_ || std::strcmp(sa_, sb_) != 0) {                            \
      std::fprintf(stderr, "%s:%d: CHECK_STREQ(%s, %s): \"%s\" != \"%s\"\n",     \
                   __FILE__, __LINE__, #a, #b, sa_ ? sa_ : "(null)",             \
                   sb_ ? sb_ : "(null)");                                        \
      ++testlib::failures();                                                     \
    }                                                                            \
  } while (0)

#define TEST_MAIN() \
  int main() { return testlib::run_all(); }
