// Tasktimer's entry: make sure the cron table file exists, then print the
// help listing or run one command from the table.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dal.h"
#include "tasktimer.h"

// The platform's task database library reads this global; nothing here does.
int32_t DALIdType = 0;

// Creates the cron table file when absent and updates its times, as
// "touch" would, without starting a shell for it.
static void touchCronTable() {
  int fd = open(CRONTAB_PATH, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return;
  futimens(fd, nullptr);
  close(fd);
}

static void printHelp() {
  for (const CommandEntry &entry : kCommandTable) {
    printf("%s\t%s\n", entry.command, entry.help);
    for (const char *const *line = entry.usage; *line; ++line) printf("\t%s\n", *line);
  }
}

int main(int argc, char **argv) {
  touchCronTable();
  if (argc < 2) {
    printHelp();
    return 0;
  }
  for (const CommandEntry &entry : kCommandTable) {
    if (strcmp(argv[1], entry.command) == 0) return entry.handler(argv, argc) != 0 ? 1 : 0;
  }
  fprintf(stderr, "ERROR: Wrong command specified '%s'\n", argv[1]);
  return 0;
}
