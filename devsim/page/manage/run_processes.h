// The processes that one run of Tasktimer started, as /proc shows them:
// every descendant of this process (followed through the parent links),
// and every process whose environment carries the run's mark (a process
// whose parent ended is handed to this process where the kernel allows a
// subreaper, and to init elsewhere, where only the mark still finds it).
#pragma once
#include <signal.h>

enum { PROCESS_TABLE_LIMIT = 4096 };  // processes looked at per round

// Sends sig (0: only looks) to each such process; gives how many were
// found, or -1 when /proc cannot be read. mark is "NAME=value", or null.
int signal_run_processes(const char *mark, int sig);
