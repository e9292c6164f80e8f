// Changes to the schedule from the page take turns: each holds an
// exclusive lock on /tmp/app/manage.lock while it reads, changes and
// checks the tasks, so that every answer tells what that change did.
// Only a file this process's user owns, with no access for others, in a
// folder that only its owner can write, serves as the lock: no other user
// can hold it or stand in for it.
#pragma once

#define SCHEDULE_LOCK_FOLDER "/tmp/app"
#define SCHEDULE_LOCK_NAME "manage.lock"

enum { SCHEDULE_LOCK_SECONDS = 60 };  // the longest wait for the turn

enum {
  SCHEDULE_LOCK_BUSY = -1,    // another change kept it for the whole wait
  SCHEDULE_LOCK_REFUSED = -2  // it cannot be taken safely: treated as held
};

// The descriptor that holds the lock (closed on exec, so nothing started
// keeps it), or one of the values above.
int take_schedule_lock();
void release_schedule_lock(int lock);
