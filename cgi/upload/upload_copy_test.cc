#include "upload/upload_copy.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "captured_output.h"
#include "testlib.h"

namespace {

char scratch[] = "/tmp/upload_copy_testXXXXXX";

void fill(char *data, int size) {
  for (int i = 0; i < size; ++i) data[i] = (char)(i * 131 + i / 7);
}

}  // namespace

TEST(a_regular_upload_is_copied_byte_for_byte) {
  static char data[300001];
  fill(data, sizeof data);
  FILE *stream = tmpfile();
  fwrite(data, 1, sizeof data, stream);
  fflush(stream);
  rewind(stream);
  upload_handle handle = {stream};
  char path[128];
  snprintf(path, sizeof path, "%s/copy", scratch);
  CHECK_EQ(copy_upload_to(&handle, path), 0);
  CHECK(testlib::file_text(path) == std::string(data, sizeof data));
  // Copying again replaces the file instead of growing it.
  rewind(stream);
  CHECK_EQ(copy_upload_to(&handle, path), 0);
  CHECK(testlib::file_text(path) == std::string(data, sizeof data));
  fclose(stream);
  unlink(path);
}

TEST(what_the_kernel_cannot_copy_goes_through_chunks) {
  // A pipe is no file the kernel copies from: the data is read instead.
  static char data[50000];
  fill(data, sizeof data);
  int ends[2];
  CHECK_EQ(pipe(ends), 0);
  CHECK_EQ(write(ends[1], data, sizeof data), (long)sizeof data);
  close(ends[1]);
  upload_handle handle = {fdopen(ends[0], "rb")};
  char path[128];
  snprintf(path, sizeof path, "%s/piped", scratch);
  CHECK_EQ(copy_upload_to(&handle, path), 0);
  CHECK(testlib::file_text(path) == std::string(data, sizeof data));
  fclose(handle.stream);
  unlink(path);
}

TEST(an_unwritable_destination_copies_nothing) {
  FILE *stream = tmpfile();
  fputs("data", stream);
  rewind(stream);
  upload_handle handle = {stream};
  char path[128];
  snprintf(path, sizeof path, "%s/missing/dir/copy", scratch);
  CHECK_EQ(copy_upload_to(&handle, path), -1);
  CHECK(access(path, F_OK) != 0);
  CHECK_EQ(ftell(stream), 0);
  fclose(stream);
}

int main() {
  if (!mkdtemp(scratch)) return 1;
  int status = testlib::run_all();
  rmdir(scratch);
  return status;
}
