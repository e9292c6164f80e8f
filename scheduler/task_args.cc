#include "task_args.h"

#include <string.h>

#include "decimal.h"
#include "mac_list.h"
#include "period.h"

const char *taskArgumentsProblem(const char *name, const char *action, const char *macList,
                                 const char *period) {
  size_t length = strlen(name);
  // A longer name than the record holds may be cut by the library, and the
  // task could then not be found by the name its cron line carries.
  if (length == 0 || length > TASK_NAME_MAX) return "Error:task name must be 1 to 31 characters!\n";
  // A line break would split the task's cron line.
  if (strpbrk(name, "\r\n")) return "Error:task name must not hold a line break!\n";
  // exec refuses any other code at every fire time. The code is read as add
  // stores it.
  int32_t code = decimalValue(action);
  if (code < TASK_ACTION_FIRST || code > TASK_ACTION_LAST) return "Error:action must be 1 to 7!\n";
  // del --mac must be able to rewrite the list whole.
  if (!macListFits(macList))
    return "Error:MAC list must hold at most 50 addresses of at most 17 characters!\n";
  Period p;
  if (parsePeriod(period, &p) != 0)
    return "Error:period must be <minute>:<hour>:<day>:<kind>:<hexadecimal bits>!\n";
  return nullptr;
}
