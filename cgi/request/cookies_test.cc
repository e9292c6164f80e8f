/*
 * Points cgi_env.http_cookie straight at literal texts, with no capture, since the cookie
 * functions take their input from that field alone. Tables cover the text lookup and the name
 * list; the integer lookup is checked on one text.
 */
#include "request/cookies.h"

#include "request/cgi_env.h"
#include "request/form_access.h"
#include "testlib.h"

TEST(cookie_values) {
  struct {
    const char *cookies, *name;
    int size;
    const char *value;
    int result;
  } cases[] = {
      {"a=1; b=22", "b", 3, "22", FORM_OK},
      {"a=1; b=22", "b", 2, "2", FORM_TRUNCATED},
      {"a=1; b=22", "a", 3, "1", FORM_OK},
      {"a=1; b=22", "c", 3, "", FORM_NOT_FOUND},
      {"a=1; b=22", "ab", 3, "", FORM_NOT_FOUND},
      {"ab=1", "a", 3, "", FORM_NOT_FOUND},
      {"a=1;b=2", "b", 3, "2", FORM_OK},
      {" a=1", "a", 3, "", FORM_NOT_FOUND},
      {"a=x ;b", "a", 9, "x ", FORM_OK},
      {"a;b", "b", 3, "", FORM_NOT_FOUND},
      {"A=1", "a", 3, "", FORM_NOT_FOUND},
      {"", "a", 3, "", FORM_NOT_FOUND},
  };
  for (auto &c : cases) {
    cgi_env.http_cookie = c.cookies;
    // The buffer starts as "junk" so that an empty result proves the function wrote the terminator
    // itself.
    char buffer[16] = "junk";
    CHECK_EQ(cookie_get_text(c.name, buffer, c.size), c.result);
    CHECK_STREQ(buffer, c.value);
  }
  cgi_env.http_cookie = "n=12x; m=q";
  int value = 0;
  CHECK_EQ(cookie_get_int("n", &value, -1), FORM_OK);
  CHECK_EQ(value, 12);
  CHECK_EQ(cookie_get_int("zz", &value, -1), FORM_NOT_FOUND);
  CHECK_EQ(value, -1);
  // A value without digits converts to 0 with FORM_OK; the fallback is not used.
  CHECK_EQ(cookie_get_int("m", &value, -1), FORM_OK);
  CHECK_EQ(value, 0);
}

// In "=1; ; x=2" the first name is empty and skipped. The scan then resumes after the first ";",
// skips the blank and runs to the next "=", which gives "; x".
TEST(cookie_names) {
  struct {
    const char *cookies;
    const char *names[4];
  } cases[] = {
      {"a=1; b=2=3; c", {"a", "b", "c", nullptr}},
      {"a; b=1", {"a; b", nullptr}},
      {"=1; ; x=2", {"; x", nullptr}},
      {"", {nullptr}},
  };
  for (auto &c : cases) {
    cgi_env.http_cookie = c.cookies;
    char **list = nullptr;
    CHECK_EQ(cookie_list_names(&list), FORM_OK);
    int i = 0;
    for (; list && c.names[i]; ++i) CHECK_STREQ(list[i], c.names[i]);
    // The list must end exactly where the expected names do, so an extra name fails too.
    CHECK(list && !list[i]);
    free_text_list(list);
  }
}
