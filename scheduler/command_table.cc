// The command table: the help listing is printed from it and commands are
// looked up in it, in this order.
#include "tasktimer.h"

// Each usage list ends with a null pointer, and its text brings its own newline.
static const char *const kNoArgs[] = {"\n", nullptr};
static const char *const kJsonUsage[] = {"<path>\n", nullptr};
// Shared by add and mod, which both require exactly these seven arguments.
static const char *const kTaskUsage[] = {
    "<TaskName> <Enable> <Action> <MacList> <Status> <Status_Mask> <Period>\n", nullptr};
// delTask tells the two forms apart by argument count, not by the word --mac.
static const char *const kDelUsage[] = {"<TaskName> / --mac <Mac address>\n", nullptr};
static const char *const kExecUsage[] = {"<TaskName>\n", nullptr};

// More than COMMAND_COUNT entries do not compile, but fewer do and leave zeroed ones at the end,
// so the count must change with the table.
const CommandEntry kCommandTable[COMMAND_COUNT] = {
    {gen_cronTable, "genTb", "generate task list from DB", kNoArgs},
    {showTasks, "show", "show all entry in database", kNoArgs},
    {exportJson, "json", "make json file", kJsonUsage},
    {addTask, "add", "add a task entry in database", kTaskUsage},
    {delTask, "del", "delete a task entry in database and the task file", kDelUsage},
    {modTask, "mod", "modify a task entry in database and the task file", kTaskUsage},
    {genTaskfile, "exec", "generate the related task file and execute the task", kExecUsage},
    {checkDls, "chkdls", "check if it is daylight saving time or not", kNoArgs},
};
