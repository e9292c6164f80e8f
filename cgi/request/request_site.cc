#include "request/request_site.h"

#include "request/ascii_text.h"
#include "request/cgi_env.h"
#include "request/form_entries.h"

namespace {

// 1 when origin is scheme://host with one of the schemes the switch serves.
int origin_is_host(const char *origin, const char *host) {
  static const char *const schemes[] = {"http://", "https://"};
  for (const char *scheme : schemes) {
    if (text_has_prefix(origin, scheme)) {
      const char *rest = origin + text_length_within(scheme, 16);
      return host[0] != '\0' && text_equal_nocase(rest, host);
    }
  }
  return 0;
}

}  // namespace

int request_from_other_site(const char *fetch_site, const char *origin, const char *host) {
  if (fetch_site && text_equal_nocase(fetch_site, "cross-site")) return 1;
  if (!origin || !origin[0]) return 0;
  return !origin_is_host(origin, host ? host : "");
}

int cgi_request_from_other_site() {
  return request_from_other_site(env_or_empty("HTTP_SEC_FETCH_SITE"), env_or_empty("HTTP_ORIGIN"),
                                 env_or_empty("HTTP_HOST"));
}
