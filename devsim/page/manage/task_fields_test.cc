// The checks of manage.cgi's task values: what passes to Tasktimer and what
// is refused before anything runs.
#include "task_fields.h"

#include "testlib.h"

// One row of the table: a check, the text given to it and the verdict expected. The checks share
// one signature, so a single loop can run them all.
struct field_case {
  const char *(*check)(const char *);
  const char *value;
  // True when the check must give null, false when it must give a sentence; which sentence is not
  // compared.
  bool passes;
};

// Many rows stand in pairs on both sides of a limit: 31 and 32 characters in a name,
// "ffffffff,fffff" and "ffffffff,100000" for the ports, minute 59 and 60. When a limit in
// task_fields.cc moves, the rows on both sides of it must move too. Names full of shell characters
// are expected to pass, because a name travels as one argument and is not meant to be read by a
// shell.
static const field_case cases[] = {
    {task_name_problem, "cams-night", true},
    {task_name_problem, "it's \"quoted\"", true},
    {task_name_problem, "$(touch /tmp/x); rm -rf /", true},
    {task_name_problem, "`id`", true},
    {task_name_problem, "1234567890123456789012345678901", true},   // 31
    {task_name_problem, "12345678901234567890123456789012", false}, // 32
    {task_name_problem, "", false},
    {task_name_problem, "line\nbreak", false},
    {task_name_problem, "cr\rhere", false},
    {task_name_problem, "tab\there", false},
    {task_name_problem, "caf\xc3\xa9", false},
    {task_name_problem, "-n", false},
    {task_name_problem, "del\x7f", false},
    {task_enable_problem, "0", true},
    {task_enable_problem, "1", true},
    {task_enable_problem, "2", false},
    {task_enable_problem, "01", false},
    {task_enable_problem, "", false},
    {task_action_problem, "3", true},
    {task_action_problem, "7", true},
    {task_action_problem, "2", false},
    {task_action_problem, "8", false},
    {task_action_problem, "5;", false},
    {task_action_problem, "", false},
    {task_macs_problem, "", true},
    {task_macs_problem, "00:11:22:33:44:55", true},
    {task_macs_problem, "00:11:22:33:44:55,AA:bb:CC:dd:EE:ff", true},
    {task_macs_problem, "00:11:22:33:44:5", false},
    {task_macs_problem, "00:11:22:33:44:55,", false},
    {task_macs_problem, "00-11-22-33-44-55", false},
    {task_macs_problem, "00:11:22:33:44:55 ", false},
    {task_macs_problem, "g0:11:22:33:44:55", false},
    {task_ports_problem, "f,0", true},
    {task_ports_problem, "ffffffff,fffff", true},
    {task_ports_problem, "0,0", true},
    {task_ports_problem, "ffffffff,100000", false},
    {task_ports_problem, "fffffffff,0", false},
    {task_ports_problem, "f", false},
    {task_ports_problem, "f,0,0", false},
    {task_ports_problem, ",0", false},
    {task_ports_problem, "0x1,0", false},
    {task_ports_problem, "f,0\n", false},
    {task_period_problem, "0:22:1:1:3e", true},
    {task_period_problem, "59:23:31:2:fff", true},
    {task_period_problem, "30:7:1:1:7f", true},
    {task_period_problem, "60:7:1:1:7f", false},
    {task_period_problem, "0:24:1:1:7f", false},
    {task_period_problem, "0:7:0:1:7f", false},
    {task_period_problem, "0:7:32:2:1", false},
    {task_period_problem, "0:7:1:3:1", false},
    {task_period_problem, "0:7:1:1:80", false},
    {task_period_problem, "0:7:1:1:0", false},
    {task_period_problem, "0:7:1:2:1000", false},
    {task_period_problem, "-1:7:1:1:7f", false},
    {task_period_problem, "0:7:1:1:7f:", false},
    {task_period_problem, "0:7:1:1", false},
    {task_period_problem, " 0:7:1:1:7f", false},
    {task_period_problem, "000:7:1:1:7f", false},
    {task_period_problem, "0:3:31:2:2", false},     // day 31, February only
    {task_period_problem, "0:3:30:2:2", false},
    {task_period_problem, "0:3:29:2:2", true},      // leap years
    {task_period_problem, "0:3:31:2:a", false},     // February and April
    {task_period_problem, "0:3:31:2:b", true},      // and January
    {task_period_problem, "0:3:31:1:2", true},      // weekly: the day is not used
};

TEST(each_value_passes_or_is_refused_with_a_sentence) {
  for (const field_case &c : cases) {
    const char *problem = c.check(c.value);
    // Both sides are booleans, so a mismatch either way is caught: a bad value let through, or a
    // good one refused. For "01" as enable, the check gives a sentence, the left side is false,
    // passes is false, and the row holds.
    if ((problem == nullptr) != c.passes) {
      // CHECK(false) says nothing about the row, so the value and the outcome are printed first.
      // The loop has no exit of its own here.
      std::printf("  value \"%s\": %s\n", c.value, problem ? problem : "passed");
      CHECK(false);
    }
    // The request code sends this sentence to the page as its message, so an empty one would
    // refuse a value without telling why.
    if (problem) CHECK(problem[0] != '\0');
  }
}

TEST_MAIN()
