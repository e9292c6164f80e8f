/* The task database library: schedule tasks kept in one SQLite file.
 *
 * Every use is open, one call, close. A handle is a small number (1 to
 * DAL_MAX_HANDLES) that names an open connection inside this library; 0 is
 * never a valid handle.
 *
 * Choices of this library, where its callers leave one:
 *  - Storage: one table in an SQLite file, rollback journal with full
 *    synchronous writes, so a call that returned 0 survives a crash and a
 *    call that failed left nothing half done. Every call is one
 *    transaction; writes take the write lock first (BEGIN IMMEDIATE) and a
 *    busy timeout of DAL_BUSY_TIMEOUT_MS lets concurrent processes queue for
 *    it instead of failing, so no update is lost when several run at once.
 *    Values reach SQL only as bound parameters.
 *  - Lists come in the order the tasks were added; a task that is removed
 *    and added again goes to the end.
 *  - The during-enable selector: 0 lists every task, any other value lists
 *    only the tasks whose enable is non-zero.
 *  - exec_status: returned as stored; a task added by the program is
 *    stored with the exec_status of its record, which is 0.
 *  - Names are compared byte for byte. An empty or null name is refused
 *    (DAL_ERR_ARG); a null text field is stored as the empty text.
 *  - Unknown name: DAL_getScheduleTaskByName returns DAL_ERR_NOT_FOUND and
 *    still fills the record, with empty texts and zero numbers (action 0 is
 *    no action), so a caller that does not look at the result acts on
 *    nothing. The remove calls return DAL_ERR_NOT_FOUND and change nothing.
 *  - Memory: records and texts come from malloc, one block each; the caller
 *    owns them and may free() any of them.
 */
#ifndef DAL_H
#define DAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  DAL_OK = 0,
  DAL_ERR_EXISTS = 1,     /* add: a task of that name is already stored */
  DAL_ERR_NOT_FOUND = 2,  /* by name: no task of that name */
  DAL_ERR_DB = -1,        /* the database could not be opened, read or written */
  DAL_ERR_ARG = -2        /* bad handle, null pointer or empty name */
};

#define DAL_MAX_HANDLES 8
#define DAL_BUSY_TIMEOUT_MS 15000

typedef uint32_t DALHandle;

/* Field order and 32-bit widths (on the target) are what the callers rely on. */
typedef struct ScheduleTask {
  char *TaskName;
  int32_t enable;
  int32_t action;
  char *MacList;
  char *status;
  char *status_mask;
  char *period;
  int32_t exec_status;
  struct ScheduleTask *next;
} ScheduleTask;

/* Exported by the program for the platform's library; this one never reads it. */
extern int32_t DALIdType;

/* Sets *handle (0 on failure). Creates the file and its table when absent. */
int DAL_openDB_v2(DALHandle *handle, const char *path);
int DAL_closeDB_v2(DALHandle handle);

/* *list receives the head of a list linked by next (null when empty). */
int DAL_getScheduleTaskList(DALHandle handle, ScheduleTask **list, int duringEnable);
/* Fills *task (next null); see the unknown-name choice above. */
int DAL_getScheduleTaskByName(DALHandle handle, const char *name, ScheduleTask *task);
/* Stores a copy of the record's fields; DAL_ERR_EXISTS when the name is taken. */
int DAL_addScheduleTask(DALHandle handle, const ScheduleTask *task);
int DAL_removeScheduleTaskByName(DALHandle handle, const char *name);
/* Replaces the task's MAC list by macList. */
int DAL_removeMACfromTaskByName(DALHandle handle, const char *name, const char *macList);

#ifdef __cplusplus
}
#endif

#endif
