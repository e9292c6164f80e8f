// The capture helper of the unit tests: each form gives exactly what was
// written, puts back what it borrowed, and never blocks on a FIFO.
#include "captured_output.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testlib.h"

static FILE *answer_stream = stdout;  // as a program's output variable

TEST(writer_and_stream_variable) {
  std::string text = testlib::captured([](FILE *out) {
    fputs("a\r\n", out);
    fputc('\0', out);
    fputs("b", out);
  });
  CHECK_TEXT(text, std::string("a\r\n\0b", 5));
  FILE *before = answer_stream;
  text = testlib::captured_stream(answer_stream, [] { fprintf(answer_stream, "x=%d", 7); });
  CHECK_TEXT(text, "x=7");
  CHECK(answer_stream == before);
}

TEST(descriptor_takes_stdio_perror_and_child_processes) {
  printf("pending ");  // buffered before the capture: not captured
  std::string out = testlib::captured_fd(STDOUT_FILENO, [] {
    printf("from printf\n");
    fflush(stdout);  // as a program must before it starts another
    CHECK_EQ(system("echo from a child"), 0);
    printf("unterminated");
  });
  CHECK_TEXT(out, "from printf\nfrom a child\nunterminated");
  std::string err = testlib::captured_fd(STDERR_FILENO, [] {
    errno = ENOENT;
    perror("open");
  });
  CHECK_TEXT(err, std::string("open: ") + strerror(ENOENT) + "\n");
  // The descriptor is back: a second capture sees only its own output.
  CHECK_TEXT(testlib::captured_fd(STDOUT_FILENO, [] { printf("again"); }), "again");
  printf("\n");
}

TEST(file_text_reads_regular_files_only) {
  char dir[] = "/tmp/captured_output_test.XXXXXX";
  CHECK(mkdtemp(dir) != nullptr);
  std::string file = std::string(dir) + "/f";
  FILE *f = fopen(file.c_str(), "w");
  CHECK(f != nullptr);
  if (f) {
    fputs("line 1\nline 2", f);
    fclose(f);
  }
  CHECK_TEXT(testlib::file_text(file.c_str()), "line 1\nline 2");
  // A FIFO without a writer would block a plain open: it is refused, and
  // the refusal counts as a failed check, taken back here.
  std::string fifo = std::string(dir) + "/fifo";
  CHECK_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int before = testlib::failures();
  CHECK_TEXT(testlib::file_text(fifo.c_str()), "");
  CHECK_EQ(testlib::failures(), before + 1);
  testlib::failures() = before;
  unlink(fifo.c_str());
  unlink(file.c_str());
  rmdir(dir);
}

TEST_MAIN()
