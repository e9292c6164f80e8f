#include "cron_lines.h"

#include <string.h>

#include "civil_time.h"
#include "period.h"
#include "shell_quote.h"

static int monthLength(int month, int64_t year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isGregorianLeap(year) ? 29 : kDays[month - 1];
}

static void writeCommand(FILE *out, const ScheduleTask *task) {
  fputs(" Tasktimer exec ", out);
  writeShellQuoted(out, task->TaskName);
  fprintf(out, " %d\n", task->exec_status);
}

// One line per selected month. A day the shifted month does not have is
// kept as it is (such a line never fires); see the notes on each branch.
static int writeMonthly(FILE *out, const ScheduleTask *task, const Period &p, int dayShift, int hour,
                        int minute, int64_t year) {
  int lines = 0;
  for (int bit = 0; bit < 12; ++bit) {  // bits above December are not months
    if (!(p.tmp_bits & (1u << bit))) continue;
    int month = bit + 1, day = p.tmp_day;
    if (dayShift > 0) {
      int length = monthLength(month, year);
      if (p.tmp_day == length) {
        day = 1;
        month = month % 12 + 1;
      } else if (p.tmp_day < length) {
        day = p.tmp_day + 1;
      }  // a day past the month's end stays: the task never fires that month
    } else if (dayShift < 0) {
      if (p.tmp_day == 1) {
        month = month == 1 ? 12 : month - 1;
        day = monthLength(month, year);
      } else {
        // A day past the end of this month still moves back by one, so the
        // line can land on the month's last day (day 31 of April fires on
        // 30 April UTC, which is 1 May local).
        day = p.tmp_day - 1;
      }
    }
    fprintf(out, "%d %d %d %d *", minute, hour, day, month);
    writeCommand(out, task);
    ++lines;
  }
  return lines;
}

// One line for the selected weekdays. Only bits 0 (Sunday) to 6 (Saturday)
// name days; higher bits are ignored, and a task with none of the seven set
// gets no line.
static int writeWeekly(FILE *out, const ScheduleTask *task, const Period &p, int dayShift, int hour,
                       int minute) {
  unsigned days = p.tmp_bits & 0x7f;
  if (!days) return 0;
  if (dayShift > 0) days = ((days << 1) | (days >> 6)) & 0x7f;  // Saturday becomes Sunday
  if (dayShift < 0) days = ((days >> 1) | (days << 6)) & 0x7f;  // Sunday becomes Saturday
  fprintf(out, "%d %d * * ", minute, hour);
  const char *separator = "";
  for (int day = 0; day < 7; ++day) {
    if (days & (1u << day)) {
      fprintf(out, "%s%d", separator, day);
      separator = ",";
    }
  }
  writeCommand(out, task);
  return 1;
}

int writeCronLines(FILE *out, const ScheduleTask *task, int32_t offset, int64_t year) {
  Period p;
  // A period outside its ranges would give fields that cron refuses, and a
  // name with a line break cannot stay inside one cron line: such tasks get
  // no line rather than a line that breaks the table.
  if (parsePeriod(task->period, &p) != 0) return 0;
  if (strpbrk(task->TaskName, "\n\r")) return 0;
  if (p.time_state != PERIOD_WEEKLY && p.time_state != PERIOD_MONTHLY) return 0;

  // The fire time in minutes of the UTC day; offsets stay within a day, so
  // it lies on the day before, the same day, or the day after.
  int64_t m = static_cast<int64_t>(p.tmp_hour) * 60 + p.tmp_min - offset;
  int dayShift = 0;
  if (m >= 1440) {
    m -= 1440;
    dayShift = 1;
  } else if (m < 0) {
    m += 1440;
    dayShift = -1;
  }
  if (m < 0 || m >= 1440) return 0;  // an offset of a day or more is no time zone
  int hour = static_cast<int>(m / 60), minute = static_cast<int>(m % 60);
  if (p.time_state == PERIOD_MONTHLY) return writeMonthly(out, task, p, dayShift, hour, minute, year);
  return writeWeekly(out, task, p, dayShift, hour, minute);
}
