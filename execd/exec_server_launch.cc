// Ending and starting the one-shot server on behalf of the client call.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "exec_server_launch.h"
#include "ztsystemexec.h"

// How long an ended server is given to be gone before a new one binds.
enum { OLD_SERVER_GONE_US = 100000 };

INT4 Zt_System_Kill_Exec_Process_Server(void) {
  CHR1 au1Cmd[128];
  snprintf(au1Cmd, sizeof au1Cmd, "/bin/sh -c 'killall %s >/dev/null 2>&1'",
           ZT_SYSTEM_EXEC_NAME);
  return system(au1Cmd);
}

INT4 exec_server_start(void) {
  CHR1 au1Path[64];
  snprintf(au1Path, sizeof au1Path, "/bin/%s", ZT_SYSTEM_EXEC_NAME);
  if (access(au1Path, X_OK) != 0) return -1;
  CHR1 au1Cmd[64];
  snprintf(au1Cmd, sizeof au1Cmd, "/bin/%s >/dev/null 2>&1 &",
           ZT_SYSTEM_EXEC_NAME);
  return system(au1Cmd) == 0 ? 0 : -1;
}

INT4 Zt_System_Open_Exec_Process_Server(void) {
  if (Zt_System_Kill_Exec_Process_Server() == 0) usleep(OLD_SERVER_GONE_US);
  return exec_server_start();
}
