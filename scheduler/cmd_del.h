#pragma once

// Deletes the task of that name; on success has the cron table rewritten.
// 0, or 1 (with the message printed) when the database failed: a name that
// is not stored is no failure.
int deleteTaskAndRegenerate(const char *name);
