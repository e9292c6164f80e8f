#include <climits>
#include <cstdio>

#include "device/device_file.h"
#include "device/device_paths.h"
#include "entry/size_limit.h"
#include "request/cgi_env.h"

enum { DEFAULT_LIMIT_MB = 30 };

// A limit of 2048 MB or more does not fit the 32-bit byte count: it is held
// as the largest count, which every upload passes. A negative number of
// megabytes gives a negative limit, which refuses every upload.
void read_upload_size_limit(int *limit, int *megabytes) {
  read_upload_size_limit_from(SIZE_LIMIT_FILE_PATH, limit, megabytes);
}

void read_upload_size_limit_from(const char *path, int *limit, int *megabytes) {
  int mb = 0;
  FILE *file = open_device_file_for_reading(path);
  if (file) {
    char line[32];
    if (fgets(line, sizeof line, file)) mb = text_to_int(line);
    fclose(file);
  }
  if (mb == 0) mb = DEFAULT_LIMIT_MB;
  long long bytes = (long long)mb * MEGABYTE;
  if (bytes > INT_MAX) bytes = INT_MAX;
  if (bytes < INT_MIN) bytes = INT_MIN;
  *limit = (int)bytes;
  *megabytes = mb;
}
