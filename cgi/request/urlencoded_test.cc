/*
 * Runs the form parser and the decoder on literal inputs and compares the result codes and the
 * decoded text. parse_urlencoded appends to the shared list form_entries, so the entries are read
 * by walking that list after the call. Each expected text names only its own input's fields, so
 * the list has to be empty again before the next parse.
 */
#include "request/urlencoded.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "request/cgi_env.h"
#include "request/form_entries.h"
#include "testlib.h"

// Parses text and lists the entries as "name=value(length)|...".
static std::string_view parsed(const char *text, char *out, size_t size, int *result) {
  capture_cgi_env();
  *result = parse_urlencoded(text, (int)strlen(text));
  size_t used = 0;
  // An input that yields no entry never enters the loop, so the text has to be a valid empty
  // string beforehand.
  out[0] = '\0';
  for (form_entry *e = form_entries; e; e = e->next)
    used += snprintf(out + used, size - used, "%s=%s(%d)|", e->name, e->value, e->value_length);
  return out;
}

TEST(urlencoded_fields_in_arrival_order) {
  // The number in parentheses is value_length, taken by strlen after decoding. In "x=%zz1" both z
  // count as 0, so the value starts with a zero byte and has length 0 although "1" follows. In
  // "x=%%41" the second "%" is a digit worth 0 and "4" completes byte 4, leaving "1" as plain
  // text: length 2.
  struct {
    const char *input, *entries;
  } cases[] = {
      {"a=1&b=2&a=3", "a=1(1)|b=2(1)|a=3(1)|"},
      {"a=1&b", "a=1(1)|b=(0)|"},
      {"a=b=c", "a=b=c(3)|"},
      {"a=1&=2&b=3", "a=1(1)|"},
      {"&a=1", ""},
      {"a&b=2", "a=(0)|b=2(1)|"},
      {"a=1&", "a=1(1)|"},
      {"x=%41%2b%20y+z", "x=A+ y z(6)|"},
      {"x=%4", "x=(0)|"},
      {"x=%zz1", "x=(0)|"},
      {"%26=%3D&k", "&==(1)|k=(0)|"},
      {"x=%%41", "x=\x04" "1(2)|"},
      {"", ""},
  };
  for (auto &c : cases) {
    char out[256];
    int result;
    parsed(c.input, out, sizeof out, &result);
    CHECK_EQ(result, PARSE_OK);
    if (strcmp(out, c.entries) != 0) fprintf(stderr, "input %s\n", c.input);
    CHECK_STREQ(out, c.entries);
  }
  release_request_resources();
}

TEST(url_decode_reads_exactly_length_bytes) {
  capture_cgi_env();
  char *text = nullptr;
  CHECK_EQ(url_decode(&text, "ab%41cd", 5), PARSE_OK);
  CHECK_STREQ(text, "abA");
  free(text);
  // G counts as 0, so the byte is 0 * 16 + 1 = 1.
  CHECK_EQ(url_decode(&text, "%G1", 3), PARSE_OK);
  CHECK_EQ(text[0], 1);
  free(text);
}

TEST(urlencoded_fields_up_to_the_limit) {
  capture_cgi_env();
  // A trailing "&" and an ignored rest after an empty name add no field.
  std::string body;
  for (int i = 0; i < FORM_ENTRY_LIMIT; ++i) body += "f" + std::to_string(i) + "=" + std::to_string(i) + "&";
  CHECK_EQ(parse_urlencoded(body.data(), (int)body.size()), PARSE_OK);
  int i = 0;
  for (form_entry *e = form_entries; e; e = e->next, ++i) CHECK_EQ(atoi(e->value), i);
  CHECK_EQ(i, FORM_ENTRY_LIMIT);
  release_request_resources();
  // The empty name is noticed before the count is compared with the limit, so a full list still
  // ends with PARSE_OK.
  std::string ended = body + "&&&&";
  CHECK_EQ(parse_urlencoded(ended.data(), (int)ended.size()), PARSE_OK);
  release_request_resources();

  // One field more, even an empty one, is refused; what was made stays for
  // the release.
  for (const char *extra : {"x", "x=1", "a&a&a&a"}) {
    std::string more = body + extra;
    CHECK_EQ(parse_urlencoded(more.data(), (int)more.size()), PARSE_OVER_LIMIT);
    i = 0;
    for (form_entry *e = form_entries; e; e = e->next) ++i;
    CHECK_EQ(i, FORM_ENTRY_LIMIT);
    release_request_resources();
  }
}
