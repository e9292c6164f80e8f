/*
 * Checks the Env_Info reader and two text helpers, strip_newline and text_to_int, against expected
 * results for normal, cut, empty and missing input. Where a test needs a file, scratch_file makes
 * it; the test reads it with a chosen line size, compares fields of env_info and unlinks it.
 */
#include "env_info.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testlib.h"
#include "text_line.h"

namespace {

// Writes text to a fresh scratch file and gives its path.
const char *scratch_file(const char *text) {
  // Static so that the returned pointer stays valid; the next call overwrites it, so a test
  // unlinks its file before asking for another.
  static char path[64];
  // mkstemp replaces the X's in place, so the pattern must be written anew on each call.
  snprintf(path, sizeof path, "/tmp/env_info_testXXXXXX");
  int fd = mkstemp(path);
  if (fd < 0) return "/nonexistent";
  FILE *f = fdopen(fd, "w");
  fputs(text, f);
  fclose(f);
  return path;
}

}  // namespace

TEST(keys_are_found_anywhere_and_the_last_line_wins) {
  // In the second row the key also matches behind the "#", giving "first", but the later line
  // replaces it; that value starts after the colon, not the equals sign, and ends at the space:
  // "second".
  struct {
    const char *file;
    const char *magic, *name, *number;
  } cases[] = {
      {"SERIES_MAGIC: 09600001\nSERIES_NAME: HDQ-2400\nMAGIC_NUMBER: 09600007\n",
       "09600001", "HDQ-2400", "09600007"},
      {"# SERIES_NAME:first\nSERIES_NAME=x:second word\n", "", "second", ""},
      {"SERIES_NAME: a\nSERIES_NAME:\nSERIES_NAME: \n", "", "a", ""},  // no word: kept
      {"SERIES_MAGIC: 0123456789abcdef\n", "01234567", "", ""},       // cut to 8
      {"SERIES_NAME: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ\n", "",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", ""},
      {":SERIES_NAME is after the colon\n", "", "", ""},
      {"SERIES_NAME HDQ without colon\n", "", "", ""},
      {"SERIES_NAME:\tVRN-8\r\nMAGIC_NUMBER : 0x1\n", "", "VRN-8", "0x1"},
      {"", "", "", ""},
  };
  for (auto &c : cases) {
    const char *path = scratch_file(c.file);
    env_info info;
    CHECK_EQ(read_env_info(path, 256, &info), 0);
    CHECK_STREQ(info.series_magic, c.magic);
    CHECK_STREQ(info.series_name, c.name);
    CHECK_STREQ(info.magic_number, c.number);
    unlink(path);
  }
}

TEST(long_lines_are_read_in_pieces_of_the_line_size) {
  // The key at the start, its colon beyond character 127: read in pieces
  // of 127 characters neither piece has both, so the name stays empty.
  char text[400];
  char filler[141];
  memset(filler, 'x', 140);
  filler[140] = '\0';
  snprintf(text, sizeof text, "SERIES_NAME%s: KORVAN\n", filler);
  const char *path = scratch_file(text);
  env_info info;
  CHECK_EQ(read_env_info(path, 128, &info), 0);
  CHECK_STREQ(info.series_name, "");
  // The line has 11 + 140 + 2 + 6 characters and a newline, 160 in all, so here key and colon
  // share one piece.
  CHECK_EQ(read_env_info(path, 256, &info), 0);
  CHECK_STREQ(info.series_name, "KORVAN");
  unlink(path);
}

TEST(a_missing_file_gives_empty_fields) {
  env_info info;
  // Filled with non-zero bytes, so the empty fields below can only come from the reader.
  memset(&info, 'z', sizeof info);
  CHECK_EQ(read_env_info("/nonexistent/Env_Info.txt", 256, &info), -1);
  CHECK_STREQ(info.series_name, "");
  CHECK_STREQ(info.series_magic, "");
}

TEST(strip_newline_removes_one_line_end) {
  struct { const char *in, *out; } cases[] = {
      {"1.0.3\n", "1.0.3"}, {"a\n\n", "a\n"}, {"", ""}, {"\n", ""}, {"no end", "no end"},
  };
  for (auto &c : cases) {
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%s", c.in);
    strip_newline(buffer);
    CHECK_STREQ(buffer, c.out);
  }
  strip_newline(nullptr);
}

TEST(text_to_int_reads_like_atoi_without_overflow) {
  CHECK_EQ(text_to_int(" 42"), 42);
  CHECK_EQ(text_to_int("-7x"), -7);
  CHECK_EQ(text_to_int("x4"), 0);
  CHECK_EQ(text_to_int("99999999999999999999"), 2147483647);
  // Written as a difference because 2147483648 does not fit in an int.
  CHECK_EQ(text_to_int("-99999999999999999999"), -2147483647 - 1);
  CHECK_EQ(text_to_int(nullptr), 0);
}

TEST_MAIN()
