// The write calls: add, remove, and replace a task's MAC list. Each runs in
// its own transaction that takes the write lock first, so that concurrent
// writers queue on the busy timeout instead of failing half way.
#include "dal_internal.h"

// Runs stmt (already bound) inside BEGIN IMMEDIATE ... COMMIT and finalizes it.
// Returns the result of the step: SQLITE_DONE on success.
static int run_write(sqlite3 *db, sqlite3_stmt *stmt) {
  int rc = dal_exec(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
      int commit = dal_exec(db, "COMMIT");
      if (commit != SQLITE_OK) rc = commit;
    }
    if (rc != SQLITE_DONE) dal_exec(db, "ROLLBACK");
  }
  sqlite3_finalize(stmt);
  return rc;
}

static bool empty_name(const char *name) { return !name || !*name; }

static int add_task(DALHandle handle, const ScheduleTask *task) {
  sqlite3 *db = dal_connection(handle);
  if (!db || !task || empty_name(task->TaskName)) return DAL_ERR_ARG;
  sqlite3_stmt *stmt = dal_prepare(db,
      "INSERT INTO schedule_task(name,enable,action,mac_list,status,status_mask,"
      "period,exec_status) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
  if (!stmt) return DAL_ERR_DB;
  bool bound = dal_bind_text(stmt, 1, task->TaskName) == SQLITE_OK &&
               sqlite3_bind_int(stmt, 2, task->enable) == SQLITE_OK &&
               sqlite3_bind_int(stmt, 3, task->action) == SQLITE_OK &&
               dal_bind_text(stmt, 4, task->MacList) == SQLITE_OK &&
               dal_bind_text(stmt, 5, task->status) == SQLITE_OK &&
               dal_bind_text(stmt, 6, task->status_mask) == SQLITE_OK &&
               dal_bind_text(stmt, 7, task->period) == SQLITE_OK &&
               sqlite3_bind_int(stmt, 8, task->exec_status) == SQLITE_OK;
  if (!bound) {
    sqlite3_finalize(stmt);
    return DAL_ERR_DB;
  }
  int rc = run_write(db, stmt);
  if (rc == SQLITE_DONE) return DAL_OK;
  return (rc & 0xff) == SQLITE_CONSTRAINT ? DAL_ERR_EXISTS : DAL_ERR_DB;
}

// Runs a write by name and tells whether it touched a row.
static int write_by_name(sqlite3 *db, sqlite3_stmt *stmt) {
  int rc = run_write(db, stmt);
  if (rc != SQLITE_DONE) return DAL_ERR_DB;
  return sqlite3_changes(db) > 0 ? DAL_OK : DAL_ERR_NOT_FOUND;
}

static int remove_task(DALHandle handle, const char *name) {
  sqlite3 *db = dal_connection(handle);
  if (!db || empty_name(name)) return DAL_ERR_ARG;
  sqlite3_stmt *stmt = dal_prepare(db, "DELETE FROM schedule_task WHERE name=?1");
  if (!stmt) return DAL_ERR_DB;
  if (dal_bind_text(stmt, 1, name) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return DAL_ERR_DB;
  }
  return write_by_name(db, stmt);
}

static int replace_mac_list(DALHandle handle, const char *name, const char *macList) {
  sqlite3 *db = dal_connection(handle);
  if (!db || empty_name(name)) return DAL_ERR_ARG;
  sqlite3_stmt *stmt = dal_prepare(db, "UPDATE schedule_task SET mac_list=?2 WHERE name=?1");
  if (!stmt) return DAL_ERR_DB;
  if (dal_bind_text(stmt, 1, name) != SQLITE_OK || dal_bind_text(stmt, 2, macList) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return DAL_ERR_DB;
  }
  return write_by_name(db, stmt);
}

int DAL_addScheduleTask(DALHandle handle, const ScheduleTask *task) {
  return dal_answer(add_task(handle, task));
}

int DAL_removeScheduleTaskByName(DALHandle handle, const char *name) {
  return dal_answer(remove_task(handle, name));
}

int DAL_removeMACfromTaskByName(DALHandle handle, const char *name, const char *macList) {
  return dal_answer(replace_mac_list(handle, name, macList));
}
