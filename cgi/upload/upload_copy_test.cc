#include "upload/upload_copy.h"

#include <sys/stat.h>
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
  CHECK_EQ(copy_upload_to(&handle, path, 0640), 0);
  CHECK(testlib::file_text(path) == std::string(data, sizeof data));
  struct stat copied;
  CHECK(stat(path, &copied) == 0 && (copied.st_mode & 07777) == 0640);
  // Copying again replaces the file instead of growing it.
  rewind(stream);
  CHECK_EQ(copy_upload_to(&handle, path, 0600), 0);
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
  CHECK_EQ(copy_upload_to(&handle, path, 0600), 0);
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
  CHECK_EQ(copy_upload_to(&handle, path, 0600), -1);
  CHECK(access(path, F_OK) != 0);
  CHECK_EQ(ftell(stream), 0);
  // A folder in the way is no file to write.
  snprintf(path, sizeof path, "%s/folder", scratch);
  CHECK_EQ(mkdir(path, 0700), 0);
  CHECK_EQ(copy_upload_to(&handle, path, 0600), -1);
  CHECK_EQ(ftell(stream), 0);
  rmdir(path);
  fclose(stream);
}

// The copy is made beside the destination and renamed onto it: a symbolic
// link there is replaced, and what it points to is left alone.
TEST(a_symbolic_link_at_the_destination_is_replaced) {
  FILE *stream = tmpfile();
  fputs("new", stream);
  rewind(stream);
  upload_handle handle = {stream};
  char target[128], path[128];
  snprintf(target, sizeof target, "%s/target", scratch);
  snprintf(path, sizeof path, "%s/link", scratch);
  FILE *earlier = fopen(target, "w");
  fputs("earlier", earlier);
  fclose(earlier);
  CHECK_EQ(symlink("target", path), 0);
  CHECK_EQ(copy_upload_to(&handle, path, 0600), 0);
  CHECK(testlib::file_text(path) == "new");
  CHECK(testlib::file_text(target) == "earlier");
  struct stat placed;
  CHECK(lstat(path, &placed) == 0 && S_ISREG(placed.st_mode));
  fclose(stream);
  unlink(path);
  unlink(target);
}

int main() {
  if (!mkdtemp(scratch)) return 1;
  int status = testlib::run_all();
  rmdir(scratch);
  return status;
}
