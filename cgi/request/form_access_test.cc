/*
 * Checks the form accessors against entries made by the real URL-encoded parser, so decoding, the
 * entry list and the accessors are tested as one path. The tests that read entries load a query
 * with parse, compare both the result code and the stored value, and release the request at the
 * end because the list is process-wide. copy_entry_text alone is tested directly, on plain
 * strings.
 */
#include "request/form_access.h"

#include <cstring>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "request/urlencoded.h"
#include "testlib.h"

// The environment is captured before parsing, and the query goes straight to the parser, so no
// QUERY_STRING has to be set.
static void parse(const char *query) {
  capture_cgi_env();
  parse_urlencoded(query, (int)strlen(query));
}

// Truncation and emptiness are told apart by what was lost. "ab\r\n" in 3 bytes has no room for
// its line break and is truncated, while "\r\n" with breaks dropped loses nothing to the size and
// is empty. In "a\r\r\nb" the run holds two CR and one LF, so two "\n" come out.
TEST(copy_entry_text_line_breaks) {
  struct {
    const char *source;
    int size, keep;
    const char *text;
    int result;
  } cases[] = {
      {"line1\r\nline2", 20, 1, "line1\nline2", FORM_OK},
      {"line1\r\nline2", 20, 0, "line1line2", FORM_OK},
      {"line1\r\nline2", 4, 1, "lin", FORM_TRUNCATED},
      {"\r\n", 20, 0, "", FORM_EMPTY},
      {"\r\n", 20, 1, "\n", FORM_OK},
      {"a\r\n\r\nb", 20, 1, "a\n\nb", FORM_OK},
      {"a\r\r\nb", 20, 1, "a\n\nb", FORM_OK},
      {"a\rb\nc", 20, 1, "a\nb\nc", FORM_OK},
      {"ab\r\n", 3, 1, "ab", FORM_TRUNCATED},
      {"ab", 3, 1, "ab", FORM_OK},
      {"", 5, 1, "", FORM_EMPTY},
      {"x", 1, 1, "", FORM_TRUNCATED},
  };
  for (auto &c : cases) {
    char buffer[20];
    CHECK_EQ(copy_entry_text(c.source, buffer, c.size, c.keep), c.result);
    CHECK_STREQ(buffer, c.text);
  }
}

TEST(text_accessors) {
  parse("t=line1%0D%0Aline2&a=1&b=2&a=3");
  char buffer[20];
  CHECK_EQ(form_get_text("t", buffer, sizeof buffer), FORM_OK);
  CHECK_STREQ(buffer, "line1\nline2");
  CHECK_EQ(form_get_text_single_line("t", buffer, sizeof buffer), FORM_OK);
  CHECK_STREQ(buffer, "line1line2");
  CHECK_EQ(form_get_text("a", buffer, sizeof buffer), FORM_OK);
  CHECK_STREQ(buffer, "1");
  CHECK_EQ(form_get_text("A", buffer, sizeof buffer), FORM_NOT_FOUND);  // names keep their case
  CHECK_STREQ(buffer, "");
  int size = 0;
  CHECK_EQ(form_get_text_size("t", &size), FORM_OK);
  // The 12 decoded bytes of "line1\r\nline2" plus the terminator: the size counts CR and LF both,
  // though form_get_text stores them as one "\n".
  CHECK_EQ(size, 13);
  CHECK_EQ(form_get_text_size("zz", &size), FORM_NOT_FOUND);
  // A missing name still gives a usable buffer size, with room for the terminator.
  CHECK_EQ(size, 1);
  CHECK_EQ(form_field_present("b"), FORM_OK);
  CHECK_EQ(form_field_present("c"), FORM_NOT_FOUND);

  char **list = nullptr;
  CHECK_EQ(form_get_all_texts("a", &list), FORM_OK);
  CHECK(list && list[0] && list[1] && !list[2]);
  if (list && list[0] && list[1]) {
    CHECK_STREQ(list[0], "1");
    CHECK_STREQ(list[1], "3");
  }
  free_text_list(list);
  CHECK_EQ(form_get_all_texts("zz", &list), FORM_NOT_FOUND);
  // Not found still hands out a list, one holding just the null element, and it has to be freed
  // too.
  CHECK(list && !list[0]);
  free_text_list(list);
  CHECK_EQ(form_list_names(&list), FORM_OK);
  // The repeated "a" is listed once, at the place where it first arrived.
  CHECK(list && list[2] && !list[3]);
  if (list && list[2]) {
    CHECK_STREQ(list[0], "t");
    CHECK_STREQ(list[1], "a");
    CHECK_STREQ(list[2], "b");
  }
  free_text_list(list);
  release_request_resources();
}

TEST(number_accessors) {
  // A "+" decodes to a space, so " 42", " .5e1" and "\n7" check that leading white space is
  // skipped. A lone "-" or "." counts as the start of a number and reads as 0.
  parse("blank=+42&four=4x&x4=x4&empty=&minus=-&big=11&real=+.5e1&dot=.&nl=%0A7");
  struct {
    const char *name;
    int value, result;
  } ints[] = {{"blank", 42, FORM_OK}, {"four", 4, FORM_OK},  {"x4", -1, FORM_NOT_NUMBER},
              {"empty", -1, FORM_EMPTY}, {"minus", 0, FORM_OK}, {"none", -1, FORM_NOT_FOUND},
              {"nl", 7, FORM_OK}};
  for (auto &c : ints) {
    // 99 is neither an expected value nor the fallback, so an accessor that stores nothing is
    // noticed.
    int value = 99;
    CHECK_EQ(form_get_int(c.name, &value, -1), c.result);
    CHECK_EQ(value, c.value);
  }
  int value = 0;
  CHECK_EQ(form_get_int_in_range("big", &value, 1, 10, 5), FORM_OUT_OF_RANGE);
  CHECK_EQ(value, 10);
  // "-" reads as 0, below the minimum, so the bound 1 is stored and not the fallback 5; the
  // fallback is for "x4", which is no number.
  CHECK_EQ(form_get_int_in_range("minus", &value, 1, 10, 5), FORM_OUT_OF_RANGE);
  CHECK_EQ(value, 1);
  CHECK_EQ(form_get_int_in_range("x4", &value, 1, 10, 5), FORM_NOT_NUMBER);
  CHECK_EQ(value, 5);
  double real = 0;
  CHECK_EQ(form_get_real("real", &real, -1), FORM_OK);
  CHECK(real == 5.0);
  CHECK_EQ(form_get_real("dot", &real, -1), FORM_OK);
  CHECK(real == 0.0);
  CHECK_EQ(form_get_real_in_range("big", &real, 0, 2.5, 1), FORM_OUT_OF_RANGE);
  CHECK(real == 2.5);
  CHECK_EQ(form_get_real("x4", &real, -1), FORM_NOT_NUMBER);
  CHECK(real == -1);
  release_request_resources();
}

TEST(choice_accessors) {
  parse("c=red&c=blue&c=pink&one=green&Big=red");
  const char *const choices[] = {"red", "green", "blue"};
  int flags[3] = {9, 9, 9}, unmatched = 9;
  CHECK_EQ(form_get_choices("c", choices, 3, flags, &unmatched), FORM_OK);
  CHECK_EQ(flags[0], 1);
  CHECK_EQ(flags[1], 0);
  CHECK_EQ(flags[2], 1);
  CHECK_EQ(unmatched, 1);
  CHECK_EQ(form_get_checked("none", choices, 3, flags, &unmatched), FORM_NOT_FOUND);
  // The earlier call left ones in flags and unmatched, so a sum of 0 shows that they are cleared
  // even when the name is missing.
  CHECK_EQ(flags[0] + flags[1] + flags[2] + unmatched, 0);
  int index = -5;
  CHECK_EQ(form_get_choice("one", choices, 3, &index, 7), FORM_OK);
  CHECK_EQ(index, 1);
  CHECK_EQ(form_get_option("c", choices, 1, &index, 7), FORM_OK);
  CHECK_EQ(index, 0);
  // Parsed without a release in between. The checks below hold only if the new entries replace the
  // old: a remaining "red" would match index 0.
  parse("c=Red");
  CHECK_EQ(form_get_choice("c", choices, 3, &index, 7), FORM_NO_MATCH);
  CHECK_EQ(index, 7);
  // The entry exists but "Red" differs in case. The multiple-choice accessor reports this as
  // FORM_NOT_FOUND, where form_get_choice gives FORM_NO_MATCH.
  CHECK_EQ(form_get_choices("c", choices, 3, flags, &unmatched), FORM_NOT_FOUND);
  CHECK_EQ(unmatched, 1);
  release_request_resources();
}
