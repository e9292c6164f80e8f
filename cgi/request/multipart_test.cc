/*
 * Feeds hand-built multipart bodies to the parser and checks the result code, the form_entries
 * list, open temporary files and the progress file. Most tests go through parse_test_body, inspect
 * the global list, then call release_request_resources so that the next body starts without old
 * entries or descriptors. Leaks are found by scanning /proc/self/fd, and progress writes are
 * counted as inotify renames, so both kinds of check depend on real files under /tmp. A cancel
 * file made by one test has to be removed again, since it would end later parses too.
 */
#include "request/multipart.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "captured_output.h"
#include "device/device_paths.h"
#include "multipart_test_util.h"
#include "request/progress_file.h"
#include "testlib.h"

static const std::string CRLF = "\r\n";

// The CR LF after the data belongs to the next boundary, not to the value, so parts can be joined
// directly but the last one still needs a boundary line after it.
static std::string part(const std::string &headers, const std::string &data) {
  return "--AaB03x\r\n" + headers + "\r\n\r\n" + data + "\r\n";
}

static int count_entries() {
  int n = 0;
  for (form_entry *e = form_entries; e; e = e->next) ++n;
  return n;
}

// Open descriptors of this process on an upload file without a name (made
// without one, or unlinked).
static int open_temp_files() {
  // Gives -1 when /proc cannot be listed, which no expected count equals. The descriptor opendir
  // itself holds is listed too, but its target is not under /tmp and so is not counted.
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent *d = readdir(dir)) {
    char path[300], target[256];
    snprintf(path, sizeof path, "/proc/self/fd/%s", d->d_name);
    // readlink adds no terminator and cuts long targets silently, so one byte is kept free for the
    // NUL set below.
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    size_t length = strlen(target);
    const char deleted[] = " (deleted)";
    if (strncmp(target, "/tmp/", 5) == 0 && length > sizeof deleted &&
        strcmp(target + length - (sizeof deleted - 1), deleted) == 0)
      ++count;
  }
  closedir(dir);
  return count;
}

// The file data holds two near misses of the boundary, one broken off before the x and one with y
// in its place; both must be stored as data. Its explicit length of 24 keeps the leading NUL and
// ends at a CR LF, so a line break in the data stands directly before the one that starts the real
// boundary. Preamble and epilogue must leave no entry.
TEST(text_and_file_fields) {
  std::string body = "preamble\r\n" +
                     part("Content-Disposition: form-data; name=\"t\"", "hello\r\nworld") +
                     part("Content-Disposition: form-data; name=\"file\"; filename=\"f.bin\"\r\n"
                          "Content-Type: application/octet-stream",
                          std::string("\0\r\n\r\n--AaB03\r\n--AaB03y\r\n-", 24)) +
                     "--AaB03x--\r\nepilogue";
  CHECK_EQ(parse_test_body(body, "AaB03x"), PARSE_OK);
  CHECK_EQ(count_entries(), 2);
  form_entry *t = form_entries;
  form_entry *f = t ? t->next : nullptr;
  if (!f) return;
  CHECK_STREQ(t->name, "t");
  CHECK(entry_data(t) == "hello\r\nworld");
  // 5 + 2 + 5 bytes: the line break inside the value counts, the one before the boundary does not.
  CHECK_EQ(t->value_length, 12);
  CHECK(!t->temp_file);
  CHECK_STREQ(t->file_name, "");
  CHECK_STREQ(f->name, "file");
  CHECK_STREQ(f->file_name, "f.bin");
  CHECK_STREQ(f->content_type, "application/octet-stream");
  CHECK_STREQ(f->value, "");
  CHECK_EQ(f->value_length, 24);
  CHECK(f->temp_file);
  CHECK(entry_data(f) == std::string("\0\r\n\r\n--AaB03\r\n--AaB03y\r\n-", 24));
  CHECK_EQ(open_temp_files(), 1);
  release_request_resources();
  CHECK_EQ(open_temp_files(), 0);
}

// A field is added only after its boundary and the two bytes behind it have been read, so a cut
// anywhere before that gives PARSE_IO_ERROR and no entry. With those two bytes present, a body
// that ends between parts is accepted even without the closing boundary. A body that fails at the
// very first boundary counts as an empty form, hence PARSE_OK for a bare boundary.
TEST(body_cut_short_or_without_boundary) {
  std::string field = part("Content-Disposition: form-data; name=\"a\"", "1");
  struct {
    std::string body;
    int result, entries;
  } cases[] = {
      {"", PARSE_OK, 0},
      {"no boundary here at all", PARSE_OK, 0},
      {field.substr(0, field.size() - 2), PARSE_IO_ERROR, 0},  // ends right after the data
      {field + "--AaB03", PARSE_IO_ERROR, 0},                   // inside the boundary
      {field + "--AaB03x", PARSE_IO_ERROR, 0},                  // right after the boundary
      {field + "--AaB03x-", PARSE_IO_ERROR, 0},
      {field + "--AaB03x\r\n", PARSE_OK, 1},                    // a complete boundary line
      {field + "--AaB03x--", PARSE_OK, 1},
      {field + field + "--AaB03x--", PARSE_OK, 2},
      {"--AaB03x", PARSE_OK, 0},  // cut right after the first boundary: as no boundary
      {"--AaB03x\r\n", PARSE_OK, 0},
      {"--AaB03x\r\nContent-Disposition: form-data; name=\"a\"\r\n", PARSE_IO_ERROR, 0},
  };
  for (auto &c : cases) {
    int result = parse_test_body(c.body, "AaB03x");
    if (result != c.result) fprintf(stderr, "body %s\n", c.body.c_str());
    CHECK_EQ(result, c.result);
    CHECK_EQ(count_entries(), c.entries);
    release_request_resources();
  }
  // A content length smaller than the body: the rest is never read.
  std::string whole = field + "--AaB03x--";
  // Stops the input just before the one-byte value, so the search for the closing boundary runs
  // out of data.
  CHECK_EQ(parse_test_body(whole, "AaB03x", (long)field.size() - 3), PARSE_IO_ERROR);
  CHECK_EQ(count_entries(), 0);
  release_request_resources();
  // Larger than the body: the body ends early.
  CHECK_EQ(parse_test_body(field + "--AaB03x", "AaB03x", (long)whole.size() + 100), PARSE_IO_ERROR);
  release_request_resources();
}

// The rows fix the lenient header rules: names match without case, quotes are optional, and blanks
// inside quotes or at the end of an unquoted value are kept. The hyphen in x-y ends the parameter
// parse, so the filename after it is lost and the field stays in memory. A repeated
// Content-Disposition replaces the earlier one, and a lone CR or LF ends a line.
TEST(part_headers) {
  struct {
    std::string headers;
    const char *name, *file_name, *content_type;
  } cases[] = {
      {"content-disposition :form-data; NAME=\"a\"", "a", "", ""},
      {"Content-Disposition: form-data; name=f; filename=\"C:\\x.bin\"", "f", "C:\\x.bin", ""},
      {"Content-Disposition: form-data; name=\"f\"; filename=\"\"", "f", "", ""},
      {"Content-Disposition: \"form-data\"; name=\"q\"", "q", "", ""},
      {"Content-Disposition: form-data; name=\"a\"; x-y=1; filename=\"z\"", "a", "", ""},
      {"Content-Disposition: form-data; name=\"a\"\r\nContent-Type: text/plain; charset=x",
       "a", "", "text/plain"},
      {"Content-Disposition: form-data; name=\"a\"\r\nContent-Disposition: form-data; name=b",
       "b", "", ""},
      {"X: y\rContent-Disposition: form-data; name=\"lone-cr\"", "lone-cr", "", ""},
      {"X: y\nContent-Disposition: form-data; name=\"lone-lf\"", "lone-lf", "", ""},
      {"Content-Disposition: form-data; name=\"a b \" ; filename = v w ", "a b ", "v w ", ""},
  };
  for (auto &c : cases) {
    CHECK_EQ(parse_test_body(part(c.headers, "v") + "--AaB03x--", "AaB03x"), PARSE_OK);
    CHECK_EQ(count_entries(), 1);
    if (form_entries) {
      CHECK_STREQ(form_entries->name, c.name);
      CHECK_STREQ(form_entries->file_name, c.file_name);
      CHECK_STREQ(form_entries->content_type, c.content_type);
      // A non-empty file name alone decides on a temporary file; filename="" is handled like a
      // missing one.
      CHECK_EQ(!!form_entries->temp_file, c.file_name[0] != '\0');
      CHECK(entry_data(form_entries) == "v");
    }
    release_request_resources();
  }
}

// A part whose disposition is not form-data, or that has none, is read to its boundary and
// dropped; the parse then goes on with the next part.
TEST(parts_that_are_skipped) {
  std::string body = part("Content-Disposition: attachment; name=\"x\"", "1") +
                     part("Content-Type: text/plain", "2") +
                     part("Content-Disposition: form-data; name=\"kept\"", "3") + "--AaB03x--";
  CHECK_EQ(parse_test_body(body, "AaB03x"), PARSE_OK);
  CHECK_EQ(count_entries(), 1);
  if (form_entries) CHECK_STREQ(form_entries->name, "kept");
  release_request_resources();
}

// Parts are bounded in number (skipped ones count too) and values kept in
// memory in their sum; over either bound the parse ends with
// PARSE_OVER_LIMIT and, once released, no temporary file stays open.
TEST(parts_and_memory_are_bounded) {
  // An empty value uses none of the memory allowance, so repeating this part can only run into the
  // part limit.
  std::string text = part("Content-Disposition: form-data; name=\"t\"", "");
  std::string file = part("Content-Disposition: form-data; name=\"f\"; filename=\"a\"", "d");
  std::string skipped = part("Content-Type: text/plain", "");
  std::string big_text =
      part("Content-Disposition: form-data; name=\"t\"", std::string(MULTIPART_MEMORY_LIMIT, 'm'));
  // Two halves use up the allowance exactly. A third value then passes if it is empty, but a
  // single byte more ends the parse.
  std::string half_text = part("Content-Disposition: form-data; name=\"t\"",
                               std::string(MULTIPART_MEMORY_LIMIT / 2, 'm'));
  auto repeat = [](const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // entries counts what was added before the parse stopped: fields already in the list stay there
  // on PARSE_OVER_LIMIT until they are released. Skipped parts use up the part limit without
  // adding an entry, which gives 0 in the third row.
  struct {
    std::string body;
    parse_result result;
    int entries;
  } cases[] = {
      {repeat(text, MULTIPART_PART_LIMIT), PARSE_OK, MULTIPART_PART_LIMIT},
      {repeat(text, MULTIPART_PART_LIMIT + 1), PARSE_OVER_LIMIT, MULTIPART_PART_LIMIT},
      {repeat(skipped, MULTIPART_PART_LIMIT) + text, PARSE_OVER_LIMIT, 0},
      {repeat(file, MULTIPART_PART_LIMIT), PARSE_OK, MULTIPART_PART_LIMIT},
      {repeat(file, 1100), PARSE_OVER_LIMIT, MULTIPART_PART_LIMIT},
      {big_text, PARSE_OK, 1},
      {part("Content-Disposition: form-data; name=\"t\"", std::string(MULTIPART_MEMORY_LIMIT + 1, 'm')),
       PARSE_OVER_LIMIT, 0},
      {half_text + half_text + text, PARSE_OK, 3},
      {half_text + half_text + part("Content-Disposition: form-data; name=\"t\"", "m"),
       PARSE_OVER_LIMIT, 2},
      // Files are not held in memory: they do not count.
      {half_text + part("Content-Disposition: form-data; name=\"f\"; filename=\"a\"",
                        std::string(MULTIPART_MEMORY_LIMIT, 'f')) + half_text,
       PARSE_OK, 3},
  };
  for (auto &c : cases) {
    CHECK_EQ(parse_test_body(c.body + "--AaB03x--", "AaB03x"), c.result);
    CHECK_EQ(count_entries(), c.entries);
    release_request_resources();
    CHECK_EQ(open_temp_files(), 0);
  }
}

// A body large enough to cross many input blocks, with beginnings of the
// boundary placed on and around the block edges: the stored data is exactly
// what comes before the first whole boundary.
TEST(partial_boundaries_across_blocks) {
  std::string data;
  // A fixed seed makes the same bytes on every run; unsigned arithmetic wraps without undefined
  // behaviour.
  unsigned state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245u + 12345u;
    data += (char)(state >> 16);
  }
  const std::string match = "\r\n--AaB03x";
  for (int edge = 1; edge <= 4; ++edge) {
    for (int shift = -12; shift <= 12; shift += 3) {
      size_t at = (size_t)(edge * 65536 + shift);
      // The match text has 10 bytes, so keep runs from 1 to 9 and a whole boundary is never
      // planted. For edge 1 and shift -12 it is 13 % 9 + 1 = 5, which puts CR LF, two hyphens and
      // A at 65524. Prefixes lie 3 bytes apart, so a later one may overwrite the tail of an
      // earlier one, giving matches that break off and start again.
      size_t keep = (size_t)(edge + shift + 24) % (match.size() - 1) + 1;  // 1..len-1
      data.replace(at, keep, match.substr(0, keep));
    }
  }
  std::string head = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"d\"\r\n\r\n";
  // The discarded preamble moves the whole part against the input blocks, so the planted prefixes
  // meet the block edges at different places.
  for (size_t offset : {0, 1, 7, 1000}) {
    std::string body = std::string(offset, 'p') + head + data + "\r\n--AaB03x--\r\n";
    CHECK_EQ(parse_test_body(body, "AaB03x"), PARSE_OK);
    CHECK(form_entries && entry_data(form_entries) == data);
    release_request_resources();
  }
}

// next_percentage_change must give the smallest count above n whose percentage differs, or limit +
// 1 when there is none up to the limit. The limit lies beyond three times the size because counts
// may exceed the announced size; sizes of zero and below are covered too.
TEST(percentage_changes_match_the_per_byte_formula) {
  int sizes[] = {-200, -1, 0, 1, 3, 7, 99, 100, 101, 333, 12345, 1000003};
  for (int size : sizes) {
    int limit = size > 0 ? 3 * size + 50 : 50;
    int n = 0;
    int expected_next = 0;
    while (n <= limit) {
      int next = next_percentage_change(n, size, limit);
      expected_next = n + 1;
      while (expected_next <= limit &&
             upload_percentage(expected_next, size) == upload_percentage(n, size))
        ++expected_next;
      CHECK_EQ(next, expected_next);
      if (next != expected_next) break;
      // Jumping to the change means the inner loop tries each count about once, which keeps the
      // largest size affordable.
      n = next;
    }
  }
  CHECK_EQ(upload_percentage(10000000, 10000000), 100);
  // The exact percentage does not fit an int, so the result stays at the largest int.
  CHECK_EQ(upload_percentage(1073741824, 1), 2147483647);
  CHECK_EQ(upload_percentage(5, 0), 100);
  CHECK_EQ(upload_percentage(0, -3), 0);
}

// Counts renames onto the progress file while the parse runs.
static int watch_progress() {
  mkdir("/tmp/cgi", 0755);
  // Non-blocking, so that the read loop in progress_writes ends when the queue is empty instead of
  // waiting for more events. That function also closes the descriptor.
  int fd = inotify_init1(IN_NONBLOCK);
  // Moves from the temporary name come between, so that the queue does not
  // merge the renames onto the progress file into one event.
  if (fd >= 0) inotify_add_watch(fd, "/tmp/cgi", IN_MOVED_TO | IN_MOVED_FROM);
  return fd;
}

static int progress_writes(int fd) {
  int count = 0;
  char events[65536] __attribute__((aligned(8)));
  ssize_t n;
  while ((n = read(fd, events, sizeof events)) > 0) {
    for (char *p = events; p < events + n;) {
      inotify_event *e = (inotify_event *)p;
      if ((e->mask & IN_MOVED_TO) && e->len && strcmp(e->name, "cgic_progress") == 0) ++count;
      // Records vary in length: the name and its padding follow the fixed part, and len covers
      // both.
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(fd);
  return count;
}

// Each part counts its stored bytes from 0. The 300 bytes of the text field stay below one percent
// of the upload and cause no write, so all the counted renames come from the file.
TEST(progress_written_once_per_percentage) {
  const int size = 10000000;
  std::string head = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n\r\n";
  std::string tail = "\r\n--B--\r\n";
  std::string text_field =
      "--B\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\n" + std::string(300, 't') + "\r\n";
  std::string body = text_field + head + std::string(size, 'z') + tail;
  int fd = watch_progress();
  capture_cgi_env();
  write_progress_file(0);
  // progress_writes closes what it is given. The duplicate shares the same event queue, so reading
  // through it empties the queue while fd stays open for the real count.
  progress_writes(dup(fd));  // drains the reset
  CHECK_EQ(parse_test_body(body, "B", (long)body.size()), PARSE_OK);
  // upload_size is a little over the file size here: the last value is 99.
  CHECK(cgi_env.upload_size > size);
  CHECK_EQ(progress_writes(fd), 99);
  CHECK_TEXT(testlib::file_text(PROGRESS_FILE_PATH), "99\n");
  release_request_resources();

  // With upload_size exactly the file size the values go 1 to 100.
  body = head + std::string(size, 'z') + tail;
  fd = watch_progress();
  capture_cgi_env();
  cgi_env.multipart_boundary = "B";
  cgi_env.content_length = (int)body.size();
  // The environment is filled in by hand because upload_size has to equal the file size: each
  // 100000 bytes is then one percent, and the last byte reaches 100.
  cgi_env.upload_size = size;
  FILE *input = fmemopen(&body[0], body.size(), "rb");
  cgi_env.input = input;
  CHECK_EQ(parse_multipart_body(), PARSE_OK);
  fclose(input);
  CHECK_EQ(progress_writes(fd), 100);
  CHECK_TEXT(testlib::file_text(PROGRESS_FILE_PATH), "100\n");
  release_request_resources();
}

TEST(small_body_progress_and_cancel) {
  std::string body = part("Content-Disposition: form-data; name=\"a\"", "xy") + "--AaB03x--";
  CHECK(body.size() <= 200);
  int fd = watch_progress();
  CHECK_EQ(parse_test_body(body, "AaB03x"), PARSE_OK);
  // For so small a body the percentage jumps from 0 to 100 at once and does not change again, so
  // one write is expected.
  CHECK_EQ(progress_writes(fd), 1);
  CHECK_TEXT(testlib::file_text(PROGRESS_FILE_PATH), "100\n");
  release_request_resources();
  // An empty file is enough to cancel. The parse reports it as PARSE_NO_MEMORY, the same code as a
  // failed allocation.
  FILE *cancel = fopen(CANCEL_FILE_PATH, "w");
  if (cancel) fclose(cancel);
  CHECK_EQ(parse_test_body(body, "AaB03x"), PARSE_NO_MEMORY);
  unlink(CANCEL_FILE_PATH);
  release_request_resources();
}

TEST(cancel_stops_at_the_next_percentage_change) {
  std::string head = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n\r\n";
  std::string body = head + std::string(100000, 'z') + "\r\n--B--";
  // Sets a known value first. The cancel file is tested before the new percentage is written, so
  // this 0 must still be there after the parse.
  write_progress_file(0);
  FILE *cancel = fopen(CANCEL_FILE_PATH, "w");
  if (cancel) fclose(cancel);
  CHECK_EQ(parse_test_body(body, "B"), PARSE_NO_MEMORY);
  CHECK_EQ(count_entries(), 0);
  // Checked without a release: the parser itself has to close the temporary file of the field it
  // gave up.
  CHECK_EQ(open_temp_files(), 0);
  CHECK_TEXT(testlib::file_text(PROGRESS_FILE_PATH), "0\n");  // the progress keeps its last value
  unlink(CANCEL_FILE_PATH);
}
