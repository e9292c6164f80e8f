// Response headers written to cgi_env.output. Status, content type and
// location each close the header block; cookie lines go before them.
#pragma once

enum cookie_flags {
  COOKIE_SECURE = 1,            // "; Secure"
  COOKIE_HTTP_ONLY = 2,         // "; HttpOnly"
  COOKIE_SAME_SITE_STRICT = 4,  // "; SameSite=Strict"
};

extern const char *const month_abbrev[12];
extern const char *const weekday_abbrev[7];

void emit_status(int code, const char *reason);
void emit_content_type(const char *media_type);
void emit_location(const char *url);
void emit_set_cookie(const char *name, const char *value, int lifetime, const char *path,
                     const char *domain, int flags);
void emit_set_cookie_text(const char *name, const char *value, int lifetime, const char *path,
                          const char *domain);
void emit_set_cookie_int(const char *name, int value, int lifetime, const char *path,
                         const char *domain);
