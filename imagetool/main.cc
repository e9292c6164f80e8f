// Blobsmith: makes, checks and unpacks firmware images.
#include <csignal>

#include "command_line.h"

int main(int argc, char **argv) {
  // The upload program reads only the first line and closes the pipe while
  // the unpacking goes on: a gone reader must not end the work.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit fails (EFBIG) instead of ending the
  // tool, so that the run removes what it started and reports the failure.
  std::signal(SIGXFSZ, SIG_IGN);
  return blobsmith_main(argc, argv);
}
