#include "request/request_site.h"

#include "testlib.h"

TEST(requests_marked_as_from_another_site) {
  struct {
    const char *fetch_site, *origin, *host;
    int other_site;
  } cases[] = {
      // Neither header: curl, scripts, the device's own components.
      {nullptr, nullptr, "192.168.1.1", 0},
      {"", "", "", 0},
      // The page itself, and what the user typed.
      {"same-origin", "http://192.168.1.1", "192.168.1.1", 0},
      {"none", nullptr, "192.168.1.1", 0},
      {nullptr, "http://127.0.0.1:8080", "127.0.0.1:8080", 0},
      {nullptr, "https://Switch.Local", "switch.local", 0},
      {nullptr, "http://[::1]:8080", "[::1]:8080", 0},
      {"same-site", nullptr, "192.168.1.1", 0},
      // Another site, by either header.
      {"cross-site", nullptr, "192.168.1.1", 1},
      {"Cross-Site", "http://192.168.1.1", "192.168.1.1", 1},
      {nullptr, "http://evil.example", "192.168.1.1", 1},
      {nullptr, "http://127.0.0.1:9999", "127.0.0.1:8080", 1},
      {nullptr, "http://192.168.1.1.evil.example", "192.168.1.1", 1},
      {nullptr, "null", "192.168.1.1", 1},
      {nullptr, "ftp://192.168.1.1", "192.168.1.1", 1},
      {nullptr, "http://", "", 1},
      {nullptr, "http://192.168.1.1", nullptr, 1},
  };
  for (auto &c : cases) {
    CHECK_EQ(request_from_other_site(c.fetch_site, c.origin, c.host), c.other_site);
  }
}
