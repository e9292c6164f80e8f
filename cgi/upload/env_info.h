// What the switch tells about itself in /tmp/Env_Info.txt: lines of
// "KEY: value".
#pragma once
#include <cstdio>

// Reads the value of key from the env info file ("%*[^:]:%s" of the last
// line containing key, lines of at most line_max characters) into value of
// value_size bytes; value is "" when the file or the key is missing.
// 0 when the file could be opened (a regular file), else -1.
int read_env_info_value(const char *key, char *value, int value_size, int line_max);

// The same over an open stream, read from where it stands to its end.
void read_env_info_value_from(FILE *file, const char *key, char *value, int value_size,
                              int line_max);

// The keys the image check reads.
struct env_info {
  char series_magic[9];  // the magic number that images for this series carry
  char series_name[36];  // selects the steps; base name of the image's archive
  char magic_number[9];  // the device's magic, given to the version-check scripts
};

// 0 with info filled (a missing key reads as ""), -1 when the file cannot
// be read.
int read_env_info(env_info *info);
