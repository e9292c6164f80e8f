/*
 * Runs both plain loops over tables of inputs and takes the C library's strstr and strnlen as the
 * expected answer.
 */
#include "request/ascii_text.h"

#include <cstring>

#include "testlib.h"

// The marker and /proc lines are searched with find_text: it finds what
// strstr finds, at the same place.
TEST(find_text_finds_what_strstr_finds) {
  // For "aaab" and "aab" the match breaks after two bytes at offset 0 and succeeds at offset 1, so
  // the search must restart one byte on.
  const char *cases[][2] = {
      {"[port: 80] Uploading by data.cgi pid:1234", "Uploading by data.cgi pid:"},
      {"[port: 80] Uploading by data.cgi pid:1234", "Uploading by "},
      {"Uploading by web", "Uploading by data.cgi pid:"},
      {"Name:\tdata.cgi\n", "data.cgi"},
      {"State:\tS (sleeping)\n", "sleeping"},
      {"aaab", "aab"},
      {"abc", ""},
      {"", ""},
      {"", "a"},
      {"ab", "abc"},
      {"xxdeadxxdead", "dead"}};
  for (auto &c : cases) CHECK(find_text(c[0], c[1]) == strstr(c[0], c[1]));
}

TEST(text_length_within_counts_as_strnlen) {
  const char *texts[] = {"", "a", "upload_status", "multipart/form-data; boundary=x"};
  // With "upload_status", 13 bytes long, limits 0, 1 and 5 cut the count and the larger two give
  // 13.
  const size_t limits[] = {0, 1, 5, 1023, 0x7fffffff};
  for (const char *text : texts) {
    for (size_t limit : limits) CHECK(text_length_within(text, limit) == strnlen(text, limit));
  }
}
