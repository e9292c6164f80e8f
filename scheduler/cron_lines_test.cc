/*
 * Checks writeCronLines by comparing the whole text it prints for one task with the expected cron
 * lines. Each case goes through lines(), which builds a task around a name and a period text and
 * captures the output. Offsets are minutes east of UTC, so a positive one moves the fire time
 * earlier and a negative one later. An empty expected text means that the task gets no line.
 */
#include "cron_lines.h"

#include <string.h>

#include <string>

#include "captured_output.h"
#include "testlib.h"

// The lines for one task, as one text.
static std::string lines(const char *name, const char *period, int offset, int year = 2026,
                         int execStatus = 0) {
  ScheduleTask task;
  // Zeroes the fields not set below, enable among them; writeCronLines does not look at enable, so
  // the lines still come out.
  memset(&task, 0, sizeof task);
  task.TaskName = const_cast<char *>(name);
  task.period = const_cast<char *>(period);
  task.exec_status = execStatus;
  return testlib::captured([&](FILE *out) { writeCronLines(out, &task, offset, year); });
}

TEST(weekly_lines_move_their_days_with_the_time) {
  struct Case {
    const char *period;
    int offset;
    const char *expected;
  } cases[] = {
      {"30:7:1:1:3e", 0, "30 7 * * 1,2,3,4,5 Tasktimer exec 't' 0\n"},
      {"30:0:1:1:2", 60, "30 23 * * 0 Tasktimer exec 't' 0\n"},        // Monday 00:30 at UTC+1
      {"0:23:1:1:40", -120, "0 1 * * 0 Tasktimer exec 't' 0\n"},       // Saturday late becomes Sunday
      {"0:23:1:1:60", -120, "0 1 * * 0,6 Tasktimer exec 't' 0\n"},     // Friday and Saturday
      {"15:0:1:1:1", 345, "30 18 * * 6 Tasktimer exec 't' 0\n"},       // Sunday 00:15 at +5:45
      {"59:23:1:1:7f", -570, "29 9 * * 0,1,2,3,4,5,6 Tasktimer exec 't' 0\n"},
      {"0:0:1:1:0", 0, ""},                                            // no day, no line
      {"0:0:1:1:80", 0, ""},                                           // bit 7 is no day
      {"0:12:1:1:ff", 0, "0 12 * * 0,1,2,3,4,5,6 Tasktimer exec 't' 0\n"},  // bits above 6 ignored
  };
  // Period fields are minute, hour, day, kind and hexadecimal bits. For 0:23:1:1:60 at -120, 23:00
  // is minute 1380, plus 120 gives 1500, which wraps to 01:00 a day later; bits 5 and 6 rotate to
  // 6 and 0, printed in ascending order as 0,6.
  for (const Case &c : cases) CHECK_TEXT(lines("t", c.period, c.offset), c.expected);
}

TEST(monthly_lines_follow_the_shifted_day) {
  struct Case {
    const char *period;
    int offset, year;
    const char *expected;
  } cases[] = {
      {"0:22:31:2:1", -300, 2026, "0 3 1 2 * Tasktimer exec 'm' 0\n"},   // 31 January 22:00 at UTC-5
      {"0:22:31:2:800", -300, 2026, "0 3 1 1 * Tasktimer exec 'm' 0\n"}, // 31 December goes to January
      {"0:23:30:2:2", -120, 2026, "0 1 30 2 * Tasktimer exec 'm' 0\n"},  // a day February lacks stays
      {"0:23:28:2:2", -120, 2028, "0 1 29 2 * Tasktimer exec 'm' 0\n"},
      {"0:23:28:2:2", -120, 2026, "0 1 1 3 * Tasktimer exec 'm' 0\n"},
      {"30:0:1:2:4", 60, 2028, "30 23 29 2 * Tasktimer exec 'm' 0\n"},   // 1 March back into February
      {"30:0:1:2:4", 60, 2026, "30 23 28 2 * Tasktimer exec 'm' 0\n"},
      {"30:0:1:2:1", 60, 2026, "30 23 31 12 * Tasktimer exec 'm' 0\n"},
      {"30:0:31:2:8", 60, 2026, "30 23 30 4 * Tasktimer exec 'm' 0\n"},  // kept rule: 31 April moves back
      {"0:12:15:2:41", 0, 2026,
       "0 12 15 1 * Tasktimer exec 'm' 0\n0 12 15 7 * Tasktimer exec 'm' 0\n"},  // January first
      {"0:12:15:2:f000", 0, 2026, ""},                                    // bits above December
  };
  // For 30:0:1:2:4 at 60, minute 30 less 60 is -30, which wraps to 23:30 the day before; 1 March
  // then becomes the last day of February, 29 in 2028 and 28 in 2026.
  for (const Case &c : cases) CHECK_TEXT(lines("m", c.period, c.offset, c.year), c.expected);
}

TEST(no_line_for_other_kinds_bad_periods_or_names_with_line_breaks) {
  const char *periods[] = {"0:12:1:0:7f", "0:12:1:3:7f", "60:12:1:1:7f", "0:24:1:1:7f", "0:12:0:2:1",
                           "0:12:32:2:1", "0:12:1:1", "0:12:1:1:7f:", "a:12:1:1:7f", "0:12:1:1:7g",
                           "", "-1:12:1:1:7f", "0:12:1:1:123456789"};
  // Kinds 0 and 3 are neither weekly nor monthly; the other periods have a value out of range, a
  // field missing or a character too many, and the last has bits wider than 32.
  for (const char *p : periods) CHECK_TEXT(lines("t", p, 0), "");
  // The period is valid here, so only the line break in the name can keep the line out.
  CHECK_TEXT(lines("a\nb", "0:12:1:1:7f", 0), "");
  CHECK_TEXT(lines("a\rb", "0:12:1:1:7f", 0), "");
  // The weekly kind does not use the day.
  CHECK_TEXT(lines("t", "0:12:0:1:1", 0), "0 12 * * 0 Tasktimer exec 't' 0\n");
}

TEST(the_name_is_one_quoted_word_and_exec_status_ends_the_line) {
  // A single quote in the name closes the quoted word, adds an escaped quote and opens it again.
  CHECK_TEXT(lines("it's", "5:6:1:1:1", 0, 2026, 2), "5 6 * * 0 Tasktimer exec 'it'\\''s' 2\n");
  CHECK_TEXT(lines("$(touch /tmp/x) \"a\\b\"", "5:6:1:1:1", 0),
              "5 6 * * 0 Tasktimer exec '$(touch /tmp/x) \"a\\b\"' 0\n");
}

TEST_MAIN()
