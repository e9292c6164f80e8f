// The locks bind names in the abstract socket namespace: run inside the
// device sandbox, whose network namespace is its own.
#include "upload/name_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "testlib.h"

static const char NAME[] = "name_lock_test";

TEST(one_holder_at_a_time) {
  CHECK_EQ(lock_is_held(NAME), 0);
  int lock = take_lock(NAME, 0);  // the test above let it go again
  CHECK(lock >= 0);
  CHECK_EQ(lock_is_held(NAME), 1);
  CHECK_EQ(take_lock(NAME, 50), LOCK_BUSY);
  release_lock(lock);
  lock = take_lock(NAME, 0);
  CHECK(lock >= 0);
  release_lock(lock);
}

// A name that cannot be bound at all counts as held.
TEST(a_lock_that_cannot_be_tried_is_held) {
  char long_name[200];
  memset(long_name, 'x', sizeof long_name - 1);
  long_name[sizeof long_name - 1] = '\0';
  CHECK_EQ(take_lock(long_name, 20), LOCK_UNAVAILABLE);
  CHECK_EQ(lock_is_held(long_name), 1);
}

// The holder's death lets the lock go; a program it started keeps nothing.
TEST(released_by_death_and_not_inherited) {
  int ready[2];
  CHECK_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    int lock = take_lock(NAME, 0);
    if (write(ready[1], lock >= 0 ? "y" : "n", 1) != 1) _exit(1);
    // The shell that replaces this process must not hold the lock.
    execl("/bin/sh", "sh", "-c", "sleep 30", (char *)nullptr);
    _exit(1);
  }
  close(ready[1]);
  char taken = 0;
  CHECK_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  CHECK_EQ(taken, 'y');
  int free_after_exec = 0;
  for (int tries = 0; tries < 500 && !free_after_exec; ++tries) {
    free_after_exec = !lock_is_held(NAME);
    if (!free_after_exec) usleep(10000);
  }
  CHECK(free_after_exec);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  holder = fork();
  if (holder == 0) {
    if (take_lock(NAME, 0) < 0) _exit(1);
    pause();
    _exit(0);
  }
  int held = 0;
  for (int tries = 0; tries < 500 && !held; ++tries) {
    held = lock_is_held(NAME);
    if (!held) usleep(10000);
  }
  CHECK(held);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  int lock = take_lock(NAME, 0);
  CHECK(lock >= 0);
  release_lock(lock);
}

TEST_MAIN()
