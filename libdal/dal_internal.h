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

// A copy of text on the heap (the empty text for null); null when out of memory.
char *dal_strdup(const char *text);

#pragma GCC visibility pop
