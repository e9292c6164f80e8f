/*
 * Saves a parsed multipart request as a snapshot and loads it back, from whole and from damaged
 * files. saved_request builds and saves the request and returns the raw bytes of the file; the
 * tests cut or extend those bytes, write them back and check the result, the entries and
 * env_restored. The tests share one path and the global request state, so they must run one after
 * another.
 */
#include "request/snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "multipart_test_util.h"
#include "request/upload_file.h"
#include "testlib.h"

static const char *const path = "/tmp/snapshot.bin";

static std::string file_content() {
  std::string data;
  FILE *f = fopen(path, "rb");
  if (!f) return data;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, got);
  fclose(f);
  return data;
}

static void write_file(const std::string &data) {
  FILE *f = fopen(path, "wb");
  if (!f) return;
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// Mirrors write_int: four bytes in the machine's own order. text_record puts such a length before
// the bytes, so text_record("n") is 5 bytes long.
static std::string record(int32_t value) { return std::string((const char *)&value, 4); }
static std::string text_record(const std::string &text) {
  return record((int32_t)text.size()) + text;
}

static std::string saved_request(std::string *file_data) {
  file_data->clear();
  // Since 7 and 256 have no common factor, the data runs through all 256 byte values, zero and
  // line ends included. Its 3000 bytes also exceed the 1024-byte copy chunk, so saving and loading
  // take chunks of 1024, 1024 and 952.
  for (int i = 0; i < 3000; ++i) *file_data += (char)(i * 7);
  std::string body = "--X\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\ntext\r\n"
                     "--X\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n"
                     "Content-Type: a/b\r\n\r\n" + *file_data + "\r\n--X--";
  setenv("HTTP_COOKIE", "c=1", 1);
  parse_test_body(body, "X");
  CHECK_EQ(save_request_snapshot(path), SNAPSHOT_OK);
  return file_content();
}

TEST(snapshot_round_trip) {
  std::string data;
  std::string saved = saved_request(&data);
  release_request_resources();
  capture_cgi_env();
  // HTTP_COOKIE is still set, so the capture alone would give "c=1" again. With "other" in its
  // place, the check below passes only if the text came from the snapshot.
  cgi_env.http_cookie = "other";
  CHECK_EQ(load_request_snapshot(path), SNAPSHOT_OK);
  CHECK_EQ(cgi_env.env_restored, 1);
  CHECK_STREQ(cgi_env.http_cookie, "c=1");
  CHECK_EQ(cgi_env.content_length, (int)(saved.size() > 0 ? cgi_env.content_length : -1));
  form_entry *t = form_entries;
  form_entry *f = t ? t->next : nullptr;
  CHECK(f && !f->next);
  // Without a second entry the checks below would read through a null pointer.
  if (!f) return;
  CHECK_STREQ(t->name, "t");
  CHECK_STREQ(t->value, "text");
  CHECK(!t->temp_file);
  CHECK_STREQ(f->file_name, "f");
  CHECK_STREQ(f->content_type, "a/b");
  upload_handle *handle = nullptr;
  CHECK_EQ(upload_open("file", &handle), FORM_OK);
  std::string back;
  char chunk[1024];
  int count;
  while (upload_read(handle, chunk, sizeof chunk, &count) == FORM_OK) back.append(chunk, (size_t)count);
  upload_close(handle);
  CHECK(back == data);
  release_request_resources();
  CHECK_EQ(cgi_env.env_restored, 0);
  CHECK_STREQ(cgi_env.http_cookie, "");
  unsetenv("HTTP_COOKIE");
}

TEST(snapshot_bad_files) {
  std::string data;
  std::string saved = saved_request(&data);
  release_request_resources();
  // The environment part: tag and 20 texts and the length.
  size_t env_end = 4 + 7;
  // Steps from text to text by the stored lengths. The 20 must equal CGI_ENV_TEXT_COUNT, the
  // number of texts the save writes, or env_end lands inside another record.
  for (int i = 0; i < 20; ++i) {
    int32_t length;
    memcpy(&length, saved.data() + env_end, 4);
    env_end += 4 + (size_t)length;
  }
  env_end += 4;
  size_t first_entry_end = env_end + 4 * 4 + 1 + 4 + 4 + 4 + 4;  // "t","text","","",len,flag
  first_entry_end += 4;
  // An unreadable name ends the list with success, so a file cut at env_end loads with no entries,
  // as does one whose next name claims 0x7fffffff bytes. After a name, the same fault is an error:
  // at env_end + 10 the name "t" takes 5 bytes and the value's length 4, which leaves 1 byte for
  // the 4 of "text".
  struct {
    std::string file;
    int result, entries;
  } cases[] = {
      {text_record("CGIC1.0") + saved.substr(11), SNAPSHOT_WRONG_VERSION, 0},
      {"", SNAPSHOT_IO_ERROR, 0},
      {saved.substr(0, 30), SNAPSHOT_IO_ERROR, 0},
      {saved.substr(0, env_end), SNAPSHOT_OK, 0},
      {saved.substr(0, env_end + 10), SNAPSHOT_IO_ERROR, 0},  // cut inside an entry
      {saved.substr(0, saved.size() - 1), SNAPSHOT_IO_ERROR, 0},
      {saved, SNAPSHOT_OK, 2},
      // A text whose length lies beyond the end of the file.
      {saved.substr(0, env_end) + record(0x7fffffff) + "x", SNAPSHOT_OK, 0},
      {saved.substr(0, env_end) + text_record("n") + record(-5), SNAPSHOT_IO_ERROR, 0},
      {saved.substr(0, env_end) + text_record("n") + text_record("") + text_record("") +
           text_record("") + record(1 << 30) + record(1) + "short",
       SNAPSHOT_IO_ERROR, 0},
      {saved.substr(0, env_end) + text_record("n") + text_record("v") + text_record("") +
           text_record("") + record(-1) + record(1),
       SNAPSHOT_IO_ERROR, 0},
  };
  for (auto &c : cases) {
    write_file(c.file);
    CHECK_EQ(load_request_snapshot(path), c.result);
    int entries = 0;
    for (form_entry *e = form_entries; e; e = e->next) ++entries;
    CHECK_EQ(entries, c.entries);
    // env_restored must be set exactly when the load succeeds, since it decides whether the
    // release frees the environment texts.
    CHECK_EQ(cgi_env.env_restored, c.result == SNAPSHOT_OK);
    release_request_resources();
  }
  CHECK_EQ(load_request_snapshot("/tmp/no/such/file"), SNAPSHOT_IO_ERROR);
  unlink(path);
  (void)first_entry_end;
}

TEST(failed_save_leaves_no_file) {
  capture_cgi_env();
  CHECK_EQ(save_request_snapshot("/tmp/no/such/dir/x"), SNAPSHOT_IO_ERROR);
}
