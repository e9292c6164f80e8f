/*
 * Posts multipart bodies through parse_test_body and reads the uploaded files back by field name.
 * One test covers a file of several chunks, a zero-byte file, a text field, a missing field and
 * null handles; the other covers names longer than their buffers. The parsed entries are global
 * and outlive the parse, so each test releases them at its end.
 */
#include "request/upload_file.h"

#include <string>

#include "multipart_test_util.h"
#include "testlib.h"

// Each part carries its opening boundary and a final line end, so parts can be joined directly.
// The caller adds the closing "--X--".
static std::string file_part(const std::string &name, const std::string &file_name,
                             const std::string &data) {
  return "--X\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file_name +
         "\"\r\nContent-Type: application/x-test\r\n\r\n" + data + "\r\n";
}

TEST(uploaded_file_read_back_in_chunks) {
  std::string data;
  // The pattern repeats after 26 bytes, and 1024 is not a multiple of 26, so a chunk that is
  // repeated or out of place shows up in the comparison.
  for (int i = 0; i < 5000; ++i) data += (char)('a' + i % 26);
  CHECK_EQ(parse_test_body(file_part("file", "fw.bin", data) + file_part("empty", "zero", "") +
                               "--X\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nv\r\n--X--",
                           "X"),
           PARSE_OK);
  char name[1024];
  CHECK_EQ(upload_get_file_name("file", name, sizeof name), FORM_OK);
  CHECK_STREQ(name, "fw.bin");
  CHECK_EQ(upload_get_content_type("file", name, sizeof name), FORM_OK);
  CHECK_STREQ(name, "application/x-test");
  int size = -1;
  CHECK_EQ(upload_get_size("file", &size), FORM_OK);
  CHECK_EQ(size, 5000);
  for (int round = 0; round < 2; ++round) {  // each open rewinds
    upload_handle *handle = nullptr;
    CHECK_EQ(upload_open("file", &handle), FORM_OK);
    char chunk[1024];
    int count = 0, chunks = 0, last = 0;
    std::string back;
    while (upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK) {
      back.append(chunk, (size_t)count);
      ++chunks;
      last = count;
    }
    // 5000 bytes make four chunks of 1024 and a last one of 5000 - 4096 = 904.
    CHECK_EQ(chunks, 5);
    CHECK_EQ(last, 904);
    CHECK(back == data);
    CHECK_EQ(upload_close(handle), FORM_OK);
  }
  // A zero-byte file has a temporary file.
  CHECK_EQ(upload_get_size("empty", &size), FORM_OK);
  CHECK_EQ(size, 0);
  upload_handle *handle = nullptr;
  CHECK_EQ(upload_open("empty", &handle), FORM_OK);
  char chunk[16];
  // An arbitrary start value that shows FORM_END leaves count untouched.
  int count = 77;
  CHECK_EQ(upload_read(handle, chunk, sizeof chunk, &count), FORM_END);
  CHECK_EQ(count, 77);
  CHECK_EQ(upload_close(handle), FORM_OK);
  // A text field and a missing field.
  CHECK_EQ(upload_get_file_name("t", name, sizeof name), FORM_NO_FILE_NAME);
  CHECK_STREQ(name, "");
  CHECK_EQ(upload_get_content_type("t", name, sizeof name), FORM_NO_CONTENT_TYPE);
  CHECK_EQ(upload_get_size("t", &size), FORM_NOT_FILE);
  CHECK_EQ(size, 0);
  // handle still holds the address of the closed handle here, so the null check proves that a
  // failed open resets it.
  CHECK_EQ(upload_open("t", &handle), FORM_NOT_FILE);
  CHECK(handle == nullptr);
  CHECK_EQ(upload_get_file_name("nope", name, sizeof name), FORM_NOT_FOUND);
  // A null size pointer is allowed when only the result matters.
  CHECK_EQ(upload_get_size("nope", nullptr), FORM_NOT_FOUND);
  CHECK_EQ(upload_open("nope", &handle), FORM_NOT_FOUND);
  CHECK_EQ(upload_read(nullptr, chunk, 1, &count), FORM_NO_HANDLE);
  CHECK_EQ(upload_close(nullptr), FORM_NO_HANDLE);
  release_request_resources();
}

TEST(long_file_name_is_cut) {
  std::string long_name(1024, 'n');
  CHECK_EQ(parse_test_body(file_part("file", long_name, "d") + "--X--", "X"), PARSE_OK);
  char name[1024];
  // The parser keeps 1023 characters of the header value, so the name is cut
  // there: what is left of it fits.
  CHECK_EQ(upload_get_file_name("file", name, sizeof name), FORM_OK);
  // The text before the name takes 34 characters, so 1023 - 34 = 989 are left, which fit into name
  // with the terminator.
  CHECK_EQ(strlen(name), 1023 - strlen("form-data; name=\"file\"; filename=\""));
  // Five bytes hold four characters and the terminator, so this cut comes from the copy and not
  // from the parser.
  char small[5];
  CHECK_EQ(upload_get_file_name("file", small, sizeof small), FORM_TRUNCATED);
  CHECK_STREQ(small, "nnnn");
  release_request_resources();
}
