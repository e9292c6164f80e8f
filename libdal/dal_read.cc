// The read calls: the task list and one task by name.
#include <stdlib.h>
#include <string.h>

#include "dal_internal.h"

// fill_from_row reads these columns by position, 0 for name through 7 for exec_status, so a change
// of order here needs the same change there.
#define DAL_SELECT                                                          \
  "SELECT name,enable,action,mac_list,status,status_mask,period,exec_status " \
  "FROM schedule_task "

// SQLite gives a null pointer for an SQL NULL, which becomes the empty text here. The pointer
// belongs to the statement and lasts only until the next step or finalize, so fill_from_row copies
// what it gets.
static const char *column_text(sqlite3_stmt *stmt, int column) {
  const unsigned char *text = sqlite3_column_text(stmt, column);
  return text ? reinterpret_cast<const char *>(text) : "";
}

static void clear_record(ScheduleTask *task) { memset(task, 0, sizeof *task); }

// Frees the five texts but not the record. Clearing it afterwards leaves null pointers, so a
// second call frees nothing twice.
static void free_texts(ScheduleTask *task) {
  free(task->TaskName);
  free(task->MacList);
  free(task->status);
  free(task->status_mask);
  free(task->period);
  clear_record(task);
}

// Fills task from the current row; DAL_ERR_DB (and a cleared record) when
// out of memory.
static int fill_from_row(sqlite3_stmt *stmt, ScheduleTask *task) {
  clear_record(task);
  task->TaskName = dal_strdup(column_text(stmt, 0));
  task->enable = sqlite3_column_int(stmt, 1);
  task->action = sqlite3_column_int(stmt, 2);
  task->MacList = dal_strdup(column_text(stmt, 3));
  task->status = dal_strdup(column_text(stmt, 4));
  task->status_mask = dal_strdup(column_text(stmt, 5));
  task->period = dal_strdup(column_text(stmt, 6));
  task->exec_status = sqlite3_column_int(stmt, 7);
  // One check covers all five copies: the record was cleared first and free accepts null, so
  // free_texts can undo a half-filled record.
  if (task->TaskName && task->MacList && task->status && task->status_mask && task->period)
    return DAL_OK;
  free_texts(task);
  return DAL_ERR_DB;
}

// The record of an unknown name: empty texts and zeros, so that nothing is acted on.
static void fill_empty(ScheduleTask *task) {
  clear_record(task);
  task->TaskName = dal_strdup("");
  task->MacList = dal_strdup("");
  task->status = dal_strdup("");
  task->status_mask = dal_strdup("");
  task->period = dal_strdup("");
}

static int read_list(DALHandle handle, ScheduleTask **list, int duringEnable) {
  if (!list) return DAL_ERR_ARG;
  *list = nullptr;
  sqlite3 *db = dal_connection(handle);
  if (!db) return DAL_ERR_ARG;

  sqlite3_stmt *stmt = dal_prepare(
      db, duringEnable ? DAL_SELECT "WHERE enable<>0 ORDER BY id" : DAL_SELECT "ORDER BY id");
  if (!stmt) return DAL_ERR_DB;

  int result = DAL_OK;
  // Points at the link to fill next: first the caller's pointer, then the next field of the newest
  // record. fill_from_row has zeroed that field, so the list is null-terminated after each append.
  ScheduleTask **tail = list;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ScheduleTask *task = static_cast<ScheduleTask *>(malloc(sizeof *task));
    if (!task || fill_from_row(stmt, task) != DAL_OK) {
      free(task);
      result = DAL_ERR_DB;
      break;
    }
    *tail = task;
    tail = &task->next;
  }
  // The loop also ends when a step fails. The caller then gets DAL_ERR_DB, while *list still holds
  // the rows read so far.
  if (result == DAL_OK && rc != SQLITE_DONE) result = DAL_ERR_DB;
  sqlite3_finalize(stmt);
  return result;
}

static int read_by_name(DALHandle handle, const char *name, ScheduleTask *task) {
  if (!task) return DAL_ERR_ARG;
  // Runs before the other checks, so a bad handle or an unknown name also leaves texts the caller
  // can free. Old pointers in the record are overwritten, not freed.
  fill_empty(task);
  sqlite3 *db = dal_connection(handle);
  if (!db || !name || !*name) return DAL_ERR_ARG;

  sqlite3_stmt *stmt = dal_prepare(db, DAL_SELECT "WHERE name=?1");
  if (!stmt) return DAL_ERR_DB;
  int result = DAL_ERR_DB;
  if (dal_bind_text(stmt, 1, name) == SQLITE_OK) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      // Filled apart from task, so that a failed copy leaves the empty record in place.
      ScheduleTask found;
      result = fill_from_row(stmt, &found);
      if (result == DAL_OK) {
        free_texts(task);
        *task = found;
      }
    } else if (rc == SQLITE_DONE) {
      result = DAL_ERR_NOT_FOUND;
    }
  }
  sqlite3_finalize(stmt);
  return result;
}

int DAL_getScheduleTaskList(DALHandle handle, ScheduleTask **list, int duringEnable) {
  // The mapping comes last because the inner code compares results with DAL_OK itself.
  return dal_answer(read_list(handle, list, duringEnable));
}

int DAL_getScheduleTaskByName(DALHandle handle, const char *name, ScheduleTask *task) {
  return dal_answer(read_by_name(handle, name, task));
}
