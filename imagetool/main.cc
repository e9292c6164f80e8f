// Blobsmith: makes, checks and unpacks firmware images.
#include <csignal>

#include "command_line.h"

int main(int argc, char **argv) {
  // The upload program reads only the first line and closes the pipe while
  // the unpacking goes on: a gone reader must not end the work.
  std::signal(SIGPIPE, SIG_IGN);
  return blobsmith_main(argc, argv);
}
