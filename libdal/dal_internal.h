// Inside the task database library: the connection table and the
// transaction helpers shared by the read and write calls.
#pragma once
#include <sqlite3.h>

#include "dal.h"

#pragma GCC visibility push(hidden)

// The open connection a handle names, or null for a bad handle.
sqlite3 *dal_connection(DALHandle handle);

// Runs one statement with no parameters and no rows; SQLITE_OK or the error.
int dal_exec(sqlite3 *db, const char *sql);

// Prepares sql; null on failure.
sqlite3_stmt *dal_prepare(sqlite3 *db, const char *sql);

// Binds a text parameter; a null text is bound as the empty text.
int dal_bind_text(sqlite3_stmt *stmt, int index, const char *text);

// The result a DAL_* call gives: DAL_OK for success, except in the test
// build that answers success with DAL_SUCCESS_RESULT, as the platform's
// library may answer it with any value. Failures are the same in both.
static inline int dal_answer(int result) {
#ifdef DAL_SUCCESS_RESULT
  return result == DAL_OK ? DAL_SUCCESS_RESULT : result;
#else
  return result;
#endif
}

// A copy of text on the heap (the empty text for null); null when out of memory.
char *dal_strdup(const char *text);

#pragma GCC visibility pop
