#include "device/line_reader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testlib.h"

namespace {

// The lines that fgets gives for content in buffers of size bytes.
std::vector<std::string> lines_of_fgets(const std::string &content, int size) {
  std::vector<std::string> lines;
  if (content.empty()) return lines;  // an empty stream gives none
  std::string copy = content;
  FILE *stream = fmemopen(&copy[0], copy.size(), "r");
  char line[1024];
  while (stream && fgets(line, size, stream)) lines.push_back(line);
  if (stream) fclose(stream);
  return lines;
}

// The lines that read_line gives for content sent as packets of piece
// bytes (at most the reader's buffer: a longer packet would be cut): each
// read then ends at a packet, so lines and the reader's buffer
// are cut anywhere.
std::vector<std::string> lines_of_reader(const std::string &content, int size, size_t piece) {
  std::vector<std::string> lines;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return lines;
  for (size_t sent = 0; sent < content.size(); sent += piece) {
    size_t count = content.size() - sent < piece ? content.size() - sent : piece;
    if (write(ends[1], content.data() + sent, count) != (ssize_t)count) break;
  }
  close(ends[1]);
  line_reader reader;
  start_line_reader(&reader, ends[0]);
  char line[1024];
  while (read_line(&reader, line, size)) lines.push_back(line);
  close(ends[0]);
  return lines;
}

}  // namespace

// The status poll reads its files with the reader: it must cut them into
// the very lines that fgets gives.
TEST(lines_are_those_of_fgets) {
  std::string long_line(600, 'x');
  const char *contents[] = {"", "42\n", "\n42\n", "57", "a\nb\n\nc", "\n\n\n",
                            "Name:\tdata.cgi\nState:\tS (sleeping)\nPid:\t7\n"};
  std::vector<std::string> cases(contents, contents + sizeof contents / sizeof *contents);
  cases.push_back(long_line + "\nend\n");
  cases.push_back(std::string(255, 'y') + "\n" + std::string(256, 'z') + "\n");
  for (const std::string &content : cases) {
    for (int size : {2, 4, 256, 1024}) {
      for (size_t piece : {(size_t)5, (size_t)16, (size_t)LINE_READER_BUFFER_SIZE}) {
        std::vector<std::string> expected = lines_of_fgets(content, size);
        std::vector<std::string> got = lines_of_reader(content, size, piece);
        CHECK(got == expected);
        if (got != expected)
          fprintf(stderr, "content of %zu bytes, size %d, piece %zu differs\n", content.size(),
                  size, piece);
      }
    }
  }
}

TEST(a_read_error_gives_no_line) {
  line_reader reader;
  start_line_reader(&reader, -1);
  char line[16] = "old";
  CHECK(read_line(&reader, line, sizeof line) == 0);
  CHECK(reader.failed == 1);
}

TEST_MAIN()
