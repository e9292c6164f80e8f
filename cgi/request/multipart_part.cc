// Reading the data of one part up to the next boundary, in blocks.
//
// The result is that of examining the body one byte at a time against the
// match text: the data is everything before the first place where the whole
// match text occurs, and a partial match that fails is kept as data. The
// progress file is written, and the cancel file tested, at exactly the byte
// counts at which the percentage changes.
#include <cstdlib>
#include <cstring>

#include "device/device_file.h"
#include "request/cgi_env.h"
#include "request/multipart.h"
#include "request/progress_file.h"

namespace {

struct part_sink {
  FILE *file;          // file mode: written through its descriptor, nothing is buffered
  int file_fd;
  char *memory;        // memory mode
  size_t memory_size;  //   its allocated size
  int keep;            // 0: discard mode
  int stored;          // n: data bytes stored
  int memory_limit;    // memory mode: the most bytes the value may hold
  int next_change;     // byte count at which the percentage changes next
};

// Stores length bytes, walking from one percentage change to the next.
parse_result store_data(part_sink *sink, const unsigned char *data, int length) {
  if (!sink->keep) return PARSE_OK;  // discarded data counts nothing
  while (length > 0) {
    int step = length;
    int until_change = sink->next_change - sink->stored;
    if (step > until_change) step = until_change;
    if (sink->file) {
      // A failed write (the file system full) ends the parse: the upload must
      // not be reported as received.
      if (write_all(sink->file_fd, data, (size_t)step) != 0) return PARSE_IO_ERROR;
    } else {
      if (step > sink->memory_limit - sink->stored) return PARSE_OVER_LIMIT;
      size_t need = (size_t)sink->stored + (size_t)step + 1;
      if (need > sink->memory_size) {
        size_t size = sink->memory_size;
        while (size < need) size *= 2;
        // Never more room than the value may come to hold.
        if (size > (size_t)sink->memory_limit + 1) size = (size_t)sink->memory_limit + 1;
        char *grown = (char *)realloc(sink->memory, size);
        if (!grown) return PARSE_NO_MEMORY;
        sink->memory = grown;
        sink->memory_size = size;
      }
      memcpy(sink->memory + sink->stored, data, (size_t)step);
    }
    sink->stored += step;
    data += step;
    length -= step;
    if (sink->stored > MULTIPART_FIELD_LIMIT) return PARSE_NO_MEMORY;
    if (sink->stored == sink->next_change) {
      // The cancel file is tested only when the percentage has just changed.
      if (cancel_requested()) return PARSE_NO_MEMORY;
      write_progress_file(upload_percentage(sink->stored, cgi_env.upload_size));
      sink->next_change =
          next_percentage_change(sink->stored, cgi_env.upload_size, MULTIPART_FIELD_LIMIT);
    }
  }
  return PARSE_OK;
}

// The first position at or after which the rest of data[0, length) may still
// begin the match text; everything before it is data.
int partial_match_start(const unsigned char *data, int length, const char *match, int match_length) {
  int start = length - (match_length - 1);
  if (start < 0) start = 0;
  for (; start < length; ++start) {
    const void *hit = memchr(data + start, (unsigned char)match[0], (size_t)(length - start));
    if (!hit) return length;
    start = (int)((const unsigned char *)hit - data);
    if (memcmp(data + start, match, (size_t)(length - start)) == 0) return start;
  }
  return length;
}

// The first place where the whole match text occurs, or null. The match
// text of a part boundary has its CR only in front (a boundary holds no
// blank), so a candidate CR is compared no further than the next CR: the
// search over memchr stays linear and is much quicker than memmem on data.
const unsigned char *find_match(const unsigned char *data, int length, const char *match,
                                int match_length, int first_is_unique) {
  if (!first_is_unique)
    return (const unsigned char *)memmem(data, (size_t)length, match, (size_t)match_length);
  const unsigned char *p = data;
  const unsigned char *end = data + length;
  while (end - p >= match_length) {
    p = (const unsigned char *)memchr(p, (unsigned char)match[0], (size_t)(end - p - match_length + 1));
    if (!p) return nullptr;
    if (memcmp(p + 1, match + 1, (size_t)match_length - 1) == 0) return p;
    ++p;
  }
  return nullptr;
}

// Stores the data before the next whole match text and consumes the match
// text; PARSE_IO_ERROR when the body ends first.
parse_result scan_to_boundary(body_reader *reader, part_sink *sink, const char *match,
                              int match_length) {
  int first_is_unique = memchr(match + 1, match[0], (size_t)match_length - 1) == nullptr;
  body_reader_gather(reader);
  for (;;) {
    unsigned char *data = reader->block + reader->block_pos;
    int length = reader->block_end - reader->block_pos;
    const unsigned char *hit = find_match(data, length, match, match_length, first_is_unique);
    int data_length = hit ? (int)(hit - data) : partial_match_start(data, length, match, match_length);
    parse_result result = store_data(sink, data, data_length);
    reader->block_pos += data_length;
    reader->consumed += data_length;
    if (result != PARSE_OK) return result;
    if (hit) {
      reader->block_pos += match_length;
      reader->consumed += match_length;
      return PARSE_OK;
    }
    // What waits is a beginning of the match text: more input decides.
    if (body_reader_refill(reader) == 0) return PARSE_IO_ERROR;
  }
}

}  // namespace

parse_result read_part_until_boundary(body_reader *reader, FILE *file, char **value, int *length,
                                      int first, int memory_limit) {
  char match[4 + CONTENT_TYPE_BUFFER_SIZE];
  int match_length = snprintf(match, sizeof match, "%s%s", first ? "--" : "\r\n--",
                              cgi_env.multipart_boundary);
  if (match_length >= (int)sizeof match) match_length = (int)sizeof match - 1;

  part_sink sink = {};
  sink.file = file;
  sink.file_fd = file ? fileno(file) : -1;
  sink.keep = file || value;
  sink.memory_limit = memory_limit;
  if (!file && value) {
    sink.memory_size = MULTIPART_MEMORY_START;
    sink.memory = (char *)malloc(sink.memory_size);
  }
  sink.next_change = next_percentage_change(0, cgi_env.upload_size, MULTIPART_FIELD_LIMIT);

  parse_result result = PARSE_NO_MEMORY;
  if (!sink.keep || sink.file || sink.memory) {
    result = scan_to_boundary(reader, &sink, match, match_length);
    if (result == PARSE_OK) {
      // Two bytes after the boundary: the start of the closing "--" is given
      // back for the caller, anything else (the line break) is consumed.
      unsigned char after[2];
      if (body_read(reader, after, 2) < 2)
        result = PARSE_IO_ERROR;
      else if (after[0] == '-')
        body_unread(reader, after, 2);
    }
  }
  if (result != PARSE_OK) {
    if (length) *length = 0;
    free(sink.memory);
    if (value) *value = nullptr;
    return result;
  }
  if (sink.memory) {
    sink.memory[sink.stored] = '\0';
    char *trimmed = (char *)realloc(sink.memory, (size_t)sink.stored + 1);
    *value = trimmed ? trimmed : sink.memory;
  }
  if (length) *length = sink.stored;
  return PARSE_OK;
}
