/*
 * Checks the version comparison against restriction files made on the spot: each table row gets
 * its own temporary file, whose path goes to version_is_restricted_by and which is removed after
 * the check. The second test takes the path where no file can be opened.
 */
#include "upload/version_restrict.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "testlib.h"

namespace {

const char *restriction_file(const char *text) {
  // The path outlives the call only because the buffer is static; the next call overwrites it, so
  // a row must be done with its file first.
  static char path[64];
  snprintf(path, sizeof path, "/tmp/restricted_testXXXXXX");
  int fd = mkstemp(path);
  if (fd < 0) return "/nonexistent";
  FILE *f = fdopen(fd, "w");
  fputs(text, f);
  fclose(f);
  return path;
}

}  // namespace

TEST(versions_below_the_minimum_are_restricted) {
  // For example "1..2.2" reads as 1, 2, 2, and against 1.2.3 the third piece decides: 2 is below
  // 3, so 1 is expected.
  struct { const char *minimum, *version; int restricted; } cases[] = {
      {"1.2.3\n", "1.2.3", 0},
      {"1.2.3\n", "1.2.2", 1},
      {"1.2.3\n", "1.3.0", 0},
      {"1.2.3\n", "1.2", 0},       // the version has no more pieces
      {"1.2.3\n", "V1.2.4", 0},    // non-digits are dropped
      {"1.2.3\n", "0.9.9", 1},
      {"1.2.3\n", "1.10.0", 0},    // numbers, not text
      {"1.2.3\n", "1..2.2", 1},    // empty pieces are skipped
      {"1.2.3\n", "", 0},
      {"1.2.3\n", "x.y.z", 1},     // no digits read as 0
      {"1.2.3.9\n", "1.2.3.0", 0}, // only three pieces count
      {"2\n", "1.9.9", 1},
      {"2\n", "2.0.0", 0},
      {"1.0.3", "1.0.2", 1},       // no line end
      {"\n", "0.0.1", 0},          // no pieces: no restriction
      {"...\n", "0.0.1", 0},
      {"", "0.0.1", 0},
      {"1.2.3\n", "99999999999999999999.0.0", 0},
  };
  for (auto &c : cases) {
    const char *path = restriction_file(c.minimum);
    int got = version_is_restricted_by(c.version, path);
    if (got != c.restricted) fprintf(stderr, "minimum %s version %s\n", c.minimum, c.version);
    CHECK_EQ(got, c.restricted);
    unlink(path);
  }
}

TEST(no_restriction_file_restricts_nothing) {
  CHECK_EQ(version_is_restricted_by("0.0.0", "/nonexistent/firmware_restricted"), 0);
  // The failed open returns before the version is looked at.
  CHECK_EQ(version_is_restricted_by(nullptr, "/nonexistent/firmware_restricted"), 0);
}

TEST_MAIN()
