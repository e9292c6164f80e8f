/*
 * Exercises the task database library through its public calls on a real database file in a
 * temporary directory. A test that stores tasks starts with fresh_db, which deletes the file left
 * by the test before; add then writes through a connection of its own, and list_names reads the
 * names back as one string to compare. The path in g_db is the state they share, and forked
 * children inherit it. Records read back are heap copies, so the tests free them after the
 * connection is closed.
 */
#include "dal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testlib.h"

static char g_dir[64];
static char g_db[96];

static void fresh_db() {
  // mkdtemp replaces the X's in place, so a non-empty g_dir means the directory already exists and
  // later calls only remove the database.
  if (!g_dir[0]) {
    strcpy(g_dir, "/tmp/dal_test.XXXXXX");
    if (!mkdtemp(g_dir)) abort();
  }
  snprintf(g_db, sizeof g_db, "%s/Tasktimer.db", g_dir);
  unlink(g_db);
}

// The texts are borrowed from the caller or are literals, so this record must not go to free_list.
static ScheduleTask record(const char *name, int enable, const char *macs) {
  ScheduleTask t;
  memset(&t, 0, sizeof t);
  t.TaskName = const_cast<char *>(name);
  t.enable = enable;
  t.action = 5;
  t.MacList = const_cast<char *>(macs);
  t.status = const_cast<char *>("3,0");
  t.status_mask = const_cast<char *>("7,0");
  t.period = const_cast<char *>("30:7:1:1:3e");
  return t;
}

static int add(const char *name, int enable = 1, const char *macs = "00:11:22:33:44:55") {
  DALHandle h = 0;
  DAL_openDB_v2(&h, g_db);
  ScheduleTask t = record(name, enable, macs);
  int rc = DAL_addScheduleTask(h, &t);
  DAL_closeDB_v2(h);
  return rc;
}

static void free_list(ScheduleTask *list) {
  while (list) {
    // Read before the node that holds it is freed.
    ScheduleTask *next = list->next;
    free(list->TaskName);
    free(list->MacList);
    free(list->status);
    free(list->status_mask);
    free(list->period);
    free(list);
    list = next;
  }
}

// The names of the list joined by "|".
static void list_names(int selector, char *out, size_t size) {
  DALHandle h = 0;
  DAL_openDB_v2(&h, g_db);
  ScheduleTask *list = nullptr;
  DAL_getScheduleTaskList(h, &list, selector);
  DAL_closeDB_v2(h);
  out[0] = 0;
  for (ScheduleTask *t = list; t; t = t->next) {
    // Measured anew for each name, and the bar is written only when something precedes it: after
    // "b", used is 1 and "|a" follows. A full buffer cuts the text short and keeps it terminated.
    size_t used = strlen(out);
    snprintf(out + used, size - used, "%s%s", used ? "|" : "", t->TaskName);
  }
  free_list(list);
}

TEST(add_list_and_fetch_keep_every_field_and_the_order_of_adding) {
  fresh_db();
  CHECK_EQ(add("b"), DAL_OK);
  // Added out of alphabetical order and disabled, so the two listings below tell apart sorting by
  // name, order of adding and the enable filter.
  CHECK_EQ(add("a", 0), DAL_OK);
  CHECK_EQ(add("c"), DAL_OK);
  char names[256];
  list_names(0, names, sizeof names);
  CHECK_STREQ(names, "b|a|c");
  list_names(1, names, sizeof names);  // enabled tasks only
  CHECK_STREQ(names, "b|c");

  DALHandle h = 0;
  CHECK_EQ(DAL_openDB_v2(&h, g_db), DAL_OK);
  CHECK(h != 0);
  ScheduleTask t;
  CHECK_EQ(DAL_getScheduleTaskByName(h, "a", &t), DAL_OK);
  DAL_closeDB_v2(h);
  CHECK_STREQ(t.TaskName, "a");
  CHECK_EQ(t.enable, 0);
  CHECK_EQ(t.action, 5);
  CHECK_STREQ(t.MacList, "00:11:22:33:44:55");
  CHECK_STREQ(t.status, "3,0");
  CHECK_STREQ(t.status_mask, "7,0");
  CHECK_STREQ(t.period, "30:7:1:1:3e");
  CHECK_EQ(t.exec_status, 0);
  CHECK(t.next == nullptr);
  // The caller owns the texts and may replace one.
  free(t.status);
  t.status = nullptr;
  free(t.TaskName);
  free(t.MacList);
  free(t.status_mask);
  free(t.period);
}

TEST(names_are_unique_and_unknown_names_change_nothing) {
  fresh_db();
  CHECK_EQ(add("x"), DAL_OK);
  CHECK_EQ(add("x"), DAL_ERR_EXISTS);
  CHECK_EQ(add("X"), DAL_OK);  // byte for byte
  CHECK_EQ(add(""), DAL_ERR_ARG);

  DALHandle h = 0;
  DAL_openDB_v2(&h, g_db);
  CHECK_EQ(DAL_removeScheduleTaskByName(h, "nope"), DAL_ERR_NOT_FOUND);
  CHECK_EQ(DAL_removeMACfromTaskByName(h, "nope", ""), DAL_ERR_NOT_FOUND);
  ScheduleTask t;
  // The record goes in uninitialized; even for an unknown name it comes back with texts that must
  // be freed.
  CHECK_EQ(DAL_getScheduleTaskByName(h, "nope", &t), DAL_ERR_NOT_FOUND);
  CHECK_STREQ(t.TaskName, "");
  CHECK_STREQ(t.status_mask, "");
  CHECK_EQ(t.action, 0);
  free(t.TaskName);
  free(t.MacList);
  free(t.status);
  free(t.status_mask);
  free(t.period);
  // The given list replaces the stored one whole: x was added with 00:11:22:33:44:55 and ends with
  // only this address.
  CHECK_EQ(DAL_removeMACfromTaskByName(h, "x", "66:77:88:99:aa:bb"), DAL_OK);
  CHECK_EQ(DAL_removeScheduleTaskByName(h, "X"), DAL_OK);
  CHECK_EQ(DAL_removeScheduleTaskByName(h, "X"), DAL_ERR_NOT_FOUND);
  ScheduleTask *list = nullptr;
  DAL_getScheduleTaskList(h, &list, 0);
  DAL_closeDB_v2(h);
  CHECK(list && !list->next);
  if (list) CHECK_STREQ(list->MacList, "66:77:88:99:aa:bb");
  free_list(list);
}

TEST(values_that_look_like_sql_are_stored_as_they_are) {
  fresh_db();
  // Quotes, a backslash, a parameter mark and a printf format, each stored both as name and as MAC
  // list.
  const char *names[] = {"x'); DROP TABLE schedule_task;--", "a\"b", "c\\d", "?1", "%s"};
  for (const char *n : names) CHECK_EQ(add(n, 1, n), DAL_OK);
  char all[512];
  list_names(0, all, sizeof all);
  CHECK_STREQ(all, "x'); DROP TABLE schedule_task;--|a\"b|c\\d|?1|%s");
  DALHandle h = 0;
  DAL_openDB_v2(&h, g_db);
  ScheduleTask t;
  CHECK_EQ(DAL_getScheduleTaskByName(h, names[0], &t), DAL_OK);
  DAL_closeDB_v2(h);
  CHECK_STREQ(t.MacList, names[0]);
  free(t.TaskName);
  free(t.MacList);
  free(t.status);
  free(t.status_mask);
  free(t.period);
}

TEST(bad_handles_and_paths_fail_without_harm) {
  // Starts non-zero so that the check below shows the failed open resetting it.
  DALHandle h = 7;
  CHECK_EQ(DAL_openDB_v2(&h, "/nonexistent-dir/x.db"), DAL_ERR_DB);
  CHECK_EQ(h, 0u);
  // A non-null junk pointer, never followed: the call must null it even though the handle is bad.
  ScheduleTask *list = reinterpret_cast<ScheduleTask *>(&h);
  CHECK_EQ(DAL_getScheduleTaskList(0, &list, 0), DAL_ERR_ARG);
  CHECK(list == nullptr);
  CHECK_EQ(DAL_removeScheduleTaskByName(DAL_MAX_HANDLES + 1, "x"), DAL_ERR_ARG);
  CHECK_EQ(DAL_closeDB_v2(0), DAL_ERR_ARG);
}

// Several processes add, rename and read at once, each call on its own
// connection as the program does: every add that reported success is there.
TEST(concurrent_writers_lose_no_update) {
  fresh_db();
  CHECK_EQ(add("seed"), DAL_OK);
  const int kProcs = 4, kTasks = 15;
  pid_t pids[kProcs];
  for (int p = 0; p < kProcs; ++p) {
    // No connection is open at this point, since add closes its own; an SQLite connection must not
    // be carried across a fork.
    pids[p] = fork();
    if (pids[p] == 0) {
      int failed = 0;
      for (int i = 0; i < kTasks; ++i) {
        char name[32];
        snprintf(name, sizeof name, "p%d-%d", p, i);
        if (add(name) != DAL_OK) ++failed;
        char names[64];
        list_names(1, names, sizeof names);
        DALHandle h = 0;
        DAL_openDB_v2(&h, g_db);
        // Removes tasks 0, 3, 6, 9 and 12, five of each child's fifteen.
        if (i % 3 == 0 && DAL_removeScheduleTaskByName(h, name) != DAL_OK) ++failed;
        DAL_closeDB_v2(h);
      }
      // Leaves without returning to the test runner, so a child neither runs further tests nor
      // deletes the shared database in main. The count is at most 15 adds plus 5 removals, which
      // fits an exit status.
      _exit(failed);
    }
  }
  for (int p = 0; p < kProcs; ++p) {
    int status = -1;
    waitpid(pids[p], &status, 0);
    CHECK(WIFEXITED(status));
    CHECK_EQ(WEXITSTATUS(status), 0);
  }
  static char all[8192];
  list_names(0, all, sizeof all);
  // Names are one more than the bars between them.
  int count = 1;
  for (const char *c = all; *c; ++c) count += *c == '|';
  // (15 + 2) / 3 rounds up to the 5 removed, so 1 + 4 * (15 - 5) = 41 names remain.
  CHECK_EQ(count, 1 + kProcs * (kTasks - (kTasks + 2) / 3));
  for (int p = 0; p < kProcs; ++p) {
    char probe[40];
    // Task 1 is never removed. The closing bar keeps p0-1 from matching p0-10, and the opening one
    // is there because seed comes first.
    snprintf(probe, sizeof probe, "|p%d-1|", p);
    CHECK(strstr(all, probe) != nullptr);
  }
}

int main() {
  int rc = testlib::run_all();
  // rmdir removes only an empty directory, so the database goes first.
  unlink(g_db);
  rmdir(g_dir);
  return rc;
}
