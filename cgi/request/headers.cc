/*
 * Formats response headers straight into cgi_env.output, in the order the caller emits them. The
 * cookie helpers for text and numbers both end in emit_set_cookie, which turns a lifetime in
 * seconds into an absolute date. A cookie line ends with a single line break and leaves the header
 * block open, while the other headers add the blank line that ends it.
 */
#include "request/headers.h"

#include <cstdio>
#include <ctime>

#include "request/cgi_env.h"

// Fixed English names, as HTTP dates need them whatever the locale; indexed by tm_mon, which
// counts from 0.
const char *const month_abbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const weekday_abbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

void emit_status(int code, const char *reason) {
  fprintf(cgi_env.output, "Status: %d %s\r\n\r\n", code, reason);
}

// Every JSON answer starts with it, the polled status answer too: written
// without the printf engine, which that answer does not otherwise need.
void emit_content_type(const char *media_type) {
  fputs("Content-type: ", cgi_env.output);
  fputs(media_type, cgi_env.output);
  fputs("\r\n\r\n", cgi_env.output);
}

void emit_location(const char *url) { fprintf(cgi_env.output, "Location: %s\r\n\r\n", url); }

// A negative lifetime gives a date in the past, which makes a browser drop the cookie. Flag bits
// outside cookie_flags add nothing.
void emit_set_cookie(const char *name, const char *value, int lifetime, const char *path,
                     const char *domain, int flags) {
  // Summed wide: with a 32-bit time_t the date wraps rather than overflows.
  time_t expiry = (time_t)((long long)time(nullptr) + lifetime);
  struct tm utc = {};
  // gmtime_r fails when the year does not fit its field; the date then falls back to the start of
  // 1970, an expired cookie.
  if (!gmtime_r(&expiry, &utc)) {
    expiry = 0;
    gmtime_r(&expiry, &utc);
  }
  fprintf(cgi_env.output,
          "Set-Cookie: %s=%s; domain=%s; expires=%s, %02d-%s-%04d %02d:%02d:%02d GMT; "
          "path=%s%s%s%s\r\n",
          name, value, domain, weekday_abbrev[utc.tm_wday % 7], utc.tm_mday,
          month_abbrev[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec,
          path, flags & COOKIE_SECURE ? "; Secure" : "", flags & COOKIE_HTTP_ONLY ? "; HttpOnly" : "",
          flags & COOKIE_SAME_SITE_STRICT ? "; SameSite=Strict" : "");
}

void emit_set_cookie_text(const char *name, const char *value, int lifetime, const char *path,
                          const char *domain) {
  emit_set_cookie(name, value, lifetime, path, domain, 0);
}

void emit_set_cookie_int(const char *name, int value, int lifetime, const char *path,
                         const char *domain) {
  // The longest 32-bit value, -2147483648, takes 12 bytes with its terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  emit_set_cookie(name, text, lifetime, path, domain, 0);
}
