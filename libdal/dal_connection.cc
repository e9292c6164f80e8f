// Opening and closing the task database, and the handle table.
#include <stdlib.h>
#include <string.h>

#include "dal_internal.h"

// Slot i belongs to handle i + 1; a null entry is free for the next open.
static sqlite3 *g_connections[DAL_MAX_HANDLES];

static const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS schedule_task("
    "id INTEGER PRIMARY KEY,"  // keeps the order in which tasks were added
    "name TEXT NOT NULL UNIQUE,"
    "enable INTEGER NOT NULL,"
    "action INTEGER NOT NULL,"
    "mac_list TEXT NOT NULL,"
    "status TEXT NOT NULL,"
    "status_mask TEXT NOT NULL,"
    "period TEXT NOT NULL,"
    "exec_status INTEGER NOT NULL)";

// Gives null for a number out of range and for a free slot, so closing a handle twice ends in
// DAL_ERR_ARG.
sqlite3 *dal_connection(DALHandle handle) {
  if (handle < 1 || handle > DAL_MAX_HANDLES) return nullptr;
  return g_connections[handle - 1];
}

int dal_exec(sqlite3 *db, const char *sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The caller must finalize the statement: sqlite3_close refuses with SQLITE_BUSY while one is
// left.
sqlite3_stmt *dal_prepare(sqlite3 *db, const char *sql) {
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

// Null becomes "" because the text columns are NOT NULL; SQLITE_TRANSIENT makes SQLite take its
// own copy, so the caller may free the text at once.
int dal_bind_text(sqlite3_stmt *stmt, int index, const char *text) {
  return sqlite3_bind_text(stmt, index, text ? text : "", -1, SQLITE_TRANSIENT);
}

// Null comes back only when malloc fails, never for a null text.
char *dal_strdup(const char *text) {
  if (!text) text = "";
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

static int open_db(DALHandle *handle, const char *path) {
  if (!handle) return DAL_ERR_ARG;
  *handle = 0;
  if (!path || !*path) return DAL_ERR_ARG;
  int slot = 0;
  while (slot < DAL_MAX_HANDLES && g_connections[slot]) ++slot;
  if (slot == DAL_MAX_HANDLES) return DAL_ERR_DB;

  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Several processes may open, create or write the file at once: wait for
  // the lock rather than fail.
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, DAL_BUSY_TIMEOUT_MS);
  // A write that returned is on disk, whatever the build's default.
  if (rc == SQLITE_OK) rc = dal_exec(db, "PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK) rc = dal_exec(db, kSchema);
  if (rc != SQLITE_OK) {
    // A failed open usually still hands back a connection, which has to be closed; closing null
    // does nothing.
    sqlite3_close(db);
    return DAL_ERR_DB;
  }
  // Entered only after every step succeeded, so a failed open uses up no slot; slot 0 becomes
  // handle 1.
  g_connections[slot] = db;
  *handle = static_cast<DALHandle>(slot + 1);
  return DAL_OK;
}

static int close_db(DALHandle handle) {
  sqlite3 *db = dal_connection(handle);
  if (!db) return DAL_ERR_ARG;
  // The slot is emptied before the close, so the handle is dead whatever sqlite3_close returns.
  g_connections[handle - 1] = nullptr;
  return sqlite3_close(db) == SQLITE_OK ? DAL_OK : DAL_ERR_DB;
}

int DAL_openDB_v2(DALHandle *handle, const char *path) { return dal_answer(open_db(handle, path)); }
int DAL_closeDB_v2(DALHandle handle) { return dal_answer(close_db(handle)); }
