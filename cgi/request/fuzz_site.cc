// The cross-site test over any Sec-Fetch-Site, Origin and Host texts: the
// input is the three, separated by NUL bytes (missing ones are absent).
#include <cstdint>
#include <string>

#include "request/request_site.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 12) return 0;
  std::string input((const char *)data, size);
  std::string texts[3];
  size_t start = 0;
  for (int i = 0; i < 3 && start <= input.size(); ++i) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    texts[i] = input.substr(start, end - start);
    start = end + 1;
  }
  request_from_other_site(texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
  request_from_other_site(nullptr, texts[1].c_str(), nullptr);
  return 0;
}
