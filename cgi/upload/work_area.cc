#include "upload/work_area.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/device_paths.h"
#include "upload/run_command.h"
#include "upload/shell_commands.h"

int make_work_area() {
  run_command_capture(REMOVE_WORK_AREA_COMMAND, "r", nullptr, 0);
  // mkdir fails when anything is at the name, a link too: a folder that
  // it made is this process's, and nobody else can write it while it is
  // 0700 (or later, at 0755).
  if (mkdir(WORK_AREA_PATH, 0700) != 0) return -1;
  int folder = open(WORK_AREA_PATH, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  struct stat made;
  int ours = fstat(folder, &made) == 0 && S_ISDIR(made.st_mode) && made.st_uid == geteuid() &&
             fchmod(folder, 0755) == 0;
  close(folder);
  return ours ? 0 : -1;
}
