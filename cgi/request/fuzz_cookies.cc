// The cookie readers over any cookie text.
#include <cstdint>
#include <cstring>
#include <string>

#include "request/cgi_env.h"
#include "request/cookies.h"
#include "request/form_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string cookies((const char *)data, size);
  // Points into the local string, so a NUL in the input ends the cookie text early.
  cgi_env.http_cookie = cookies.c_str();
  char **names = nullptr;
  if (cookie_list_names(&names) == FORM_OK) {
    for (char **name = names; *name; ++name) {
      char buffer[8];
      int value;
      // Sizes 0, 4 and 8 cover a buffer without room even for the terminator as well as short
      // ones.
      for (int buffer_size = 0; buffer_size <= (int)sizeof buffer; buffer_size += 4)
        cookie_get_text(*name, buffer, buffer_size);
      cookie_get_int(*name, &value, -1);
    }
    free_text_list(names);
  }
  // Names cut from the text itself, including empty and partial ones.
  for (size_t cut = 0; cut < size && cut < 4; ++cut) {
    std::string name = cookies.substr(0, cut);
    char buffer[4];
    cookie_get_text(name.c_str(), buffer, sizeof buffer);
  }
  // The string dies with this call, and the global must not keep pointing into it for the next
  // input.
  cgi_env.http_cookie = "";
  return 0;
}
