// For unit tests: the text a writer puts into a stream, as one string.
#pragma once
#include <stdio.h>
#include <stdlib.h>

// Calls write(out) on a memory stream and returns what it wrote (a static
// copy of up to 4095 characters, valid until the next call).
template <typename Write>
const char *capturedText(Write write) {
  static char copy[4096];
  char *buffer = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buffer, &size);
  if (!out) return "";
  write(out);
  fclose(out);
  snprintf(copy, sizeof copy, "%s", buffer ? buffer : "");
  free(buffer);
  return copy;
}
