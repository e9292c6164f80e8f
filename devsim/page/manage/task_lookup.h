// Whether the task database holds a task of a given name, read from
// Tasktimer's JSON export as it streams by (memory stays bounded however
// many tasks there are).
#pragma once

// 1 when it does, 0 when it does not, -1 when the export could not be read.
int task_exists(const char *name);
