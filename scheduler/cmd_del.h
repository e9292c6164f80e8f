#pragma once

// Deletes the task of that name; on success has the cron table rewritten.
void deleteTaskAndRegenerate(const char *name);
