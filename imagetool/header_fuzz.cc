// Fuzzes what reads outside text and bytes: the header print of any 64
// bytes, the setters with any text, the version splitter and the number
// conversion. Nothing may read or write past a buffer.
#include <cstdio>
#include <cstring>

#include "image_header.h"
#include "number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  static FILE *sink = std::freopen("/dev/null", "w", stdout);
  (void)sink;
  if (size >= IMAGE_HEADER_SIZE) {
    imagehdr h;
    imagehdr_load(data, &h);
    print_image_header(&h);
  }
  // The rest as up to four NUL-separated texts for the setters.
  char text[256];
  size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = '\0';
  const char *parts[4] = {"", "", "", ""};
  const char *p = text;
  for (int i = 0; i < 4 && p < text + n; ++i) {
    parts[i] = p;
    p += std::strlen(p) + 1;
  }
  std::memset(&_core_header, 0, sizeof _core_header);
  set_version(parts[0]);
  set_controller_version(parts[1]);
  set_modulename(parts[2]);
  set_company(parts[3]);
  print_image_header(&_core_header);
  unsigned char v[4] = {0, 0, 0, 0};
  char copy[256];
  std::memcpy(copy, text, n + 1);
  strtodec(copy, v, ".");
  strtoul32(parts[0], 16);
  strtoul32(parts[1], 10);
  return 0;
}
