/*
 * Compares emitted headers byte for byte, line ends included, by capturing what is written to
 * cgi_env.output. Cookie dates depend on the clock, so cookie_at works back from a wanted expiry
 * to the lifetime that yields it. Where the date cannot be fixed, only the text around it is
 * compared.
 */
#include "request/headers.h"

#include <ctime>
#include <string>

#include "captured_output.h"
#include "request/cgi_env.h"
#include "testlib.h"

TEST(closing_headers_are_exact) {
  std::string status = testlib::captured_stream(
      cgi_env.output, [] { emit_status(591, "Cancel Upload Process"); });
  CHECK_TEXT(status, "Status: 591 Cancel Upload Process\r\n\r\n");
  std::string type = testlib::captured_stream(
      cgi_env.output, [] { emit_content_type("application/json"); });
  CHECK_TEXT(type, "Content-type: application/json\r\n\r\n");
  std::string location =
      testlib::captured_stream(cgi_env.output, [] { emit_location("/x?y"); });
  CHECK_TEXT(location, "Location: /x?y\r\n\r\n");
}

// The lifetime is chosen so that the expiry lands on a known date; a second
// that ticks over in between is retried.
static std::string cookie_at(long long expiry, int flags, const char *domain) {
  for (;;) {
    time_t before = time(nullptr);
    std::string line = testlib::captured_stream(cgi_env.output, [&] {
      // The emitter adds the current time again, so the two cancel out and leave expiry. For dates
      // long past the lifetime is negative.
      emit_set_cookie("sid", "42", (int)(expiry - (long long)before), "/", domain, flags);
    });
    // The same second before and after means that the emitter's own clock reading lay in it too.
    if (time(nullptr) == before) return line;
  }
}

// Flags are sums of cookie_flags: 6 is HttpOnly with SameSite, 7 is all three, and 8 is an unknown
// bit that must add nothing. An empty domain is still written as "domain=".
TEST(set_cookie_lines) {
  struct {
    long long expiry;
    int flags;
    const char *domain, *line;
  } cases[] = {
      {3600, 6, "",
       "Set-Cookie: sid=42; domain=; expires=Thu, 01-Jan-1970 01:00:00 GMT; path=/; HttpOnly; "
       "SameSite=Strict\r\n"},
      {3600, 1, "d.example",
       "Set-Cookie: sid=42; domain=d.example; expires=Thu, 01-Jan-1970 01:00:00 GMT; path=/; "
       "Secure\r\n"},
      {31536000, 7, "",
       "Set-Cookie: sid=42; domain=; expires=Fri, 01-Jan-1971 00:00:00 GMT; path=/; Secure; "
       "HttpOnly; SameSite=Strict\r\n"},
      {1700000000, 0 | 8, "",
       "Set-Cookie: sid=42; domain=; expires=Tue, 14-Nov-2023 22:13:20 GMT; path=/\r\n"},
  };
  for (auto &c : cases) {
    CHECK_TEXT(cookie_at(c.expiry, c.flags, c.domain), c.line);
  }
  // With lifetime 0 the date is the current time, so the checks cover the 30 bytes before it and
  // the 13 after it.
  std::string line = testlib::captured_stream(
      cgi_env.output, [] { emit_set_cookie_int("n", -5, 0, "", "h"); });
  CHECK_EQ(line.compare(0, 30, "Set-Cookie: n=-5; domain=h; ex"), 0);
  CHECK_EQ(line.compare(line.size() - 13, 13, " GMT; path=\r\n"), 0);
}
