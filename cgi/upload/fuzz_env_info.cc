// The Env_Info reader over any file content, for the keys the image check
// reads and a key taken from the input. The first byte chooses the longest
// line read, the second the size of the value; then comes the key, up to a
// newline, and the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "upload/env_info.h"

namespace {

// Reads key from the start of file into a value of value_size bytes, which
// must stay terminated within them; the bytes behind them are left alone.
void read_key(FILE *file, const char *key, int value_size, int line_max) {
  char value[80];
  memset(value, '#', sizeof value);
  rewind(file);
  read_env_info_value_from(file, key, value, value_size, line_max);
  if (value_size > 0 && !memchr(value, '\0', (size_t)value_size)) abort();
  for (size_t i = (size_t)value_size; i < sizeof value; ++i)
    if (value[i] != '#') abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  int line_max = 1 + data[0] * 3;  // past the reader's own line buffer too
  int value_size = data[1] % 64;
  const char *text = (const char *)data + 2;
  size_t length = size - 2;
  const char *newline = (const char *)memchr(text, '\n', length);
  size_t key_length = newline ? (size_t)(newline - text) : 0;
  if (key_length > 40) key_length = 40;
  char key[41];
  memcpy(key, text, key_length);
  key[key_length] = '\0';
  if (newline) {
    length -= (size_t)(newline + 1 - text);
    text = newline + 1;
  }
  if (length == 0) return 0;  // fmemopen cannot open an empty buffer for reading
  char *copy = (char *)malloc(length);
  memcpy(copy, text, length);
  FILE *file = fmemopen(copy, length, "r");
  if (file) {
    env_info info;
    read_key(file, key, value_size, line_max);
    read_key(file, "SERIES_MAGIC", sizeof info.series_magic, 255);
    read_key(file, "SERIES_NAME", sizeof info.series_name, 255);
    read_key(file, "MAGIC_NUMBER", sizeof info.magic_number, 255);
    fclose(file);
  }
  free(copy);
  return 0;
}
