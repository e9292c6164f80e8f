#include "dst_window.h"

#include "civil_time.h"

// Month lengths for the rule dates. Every fourth year is a leap year here,
// with no century exception; the two differ first in 2100.
static int ruleMonthLength(int month, int64_t year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

// The instant of a rule date in the given year.
static int64_t ruleInstant(const DstRule &rule, int64_t year) {
  int firstWeekday = utcFields(utcInstant(year, rule.month, 1, rule.hour, rule.minute)).weekday;
  int day;
  if (rule.weekday < firstWeekday)
    day = 1 + 7 + (rule.weekday - firstWeekday);
  else
    day = 1 + (rule.weekday - firstWeekday);
  day += (rule.week - 1) * 7;
  // Week 5 means the last one: step back when the month is too short.
  // A month outside 1-12 gets no length check.
  if (rule.month >= 1 && rule.month <= 12 && day > ruleMonthLength(rule.month, year)) day -= 7;
  return utcInstant(year, rule.month, day, rule.hour, rule.minute);
}

static int64_t dateInstant(const DstDate &date) {
  return utcInstant(date.year, date.month, date.day, date.hour, date.minute);
}

uint32_t localStandardTime(const TimeConf *conf, int64_t now) {
  return static_cast<uint32_t>(now + static_cast<int64_t>(tzOffset(conf)) * 60);
}

void calcDstWindow(TimeConf *conf, int64_t now) {
  int64_t start, end;
  if (dstMode(conf) == 2) {
    start = dateInstant(dstStartDate(conf));
    end = dateInstant(dstEndDate(conf));
  } else {
    DstRule startRule = dstStartRule(conf), endRule = dstEndRule(conf);
    int64_t year = utcFields(now).year;
    end = ruleInstant(endRule, year);
    start = ruleInstant(startRule, year);
    if (end < start) {
      // A season across New Year (start late in the year, end early in the
      // next): the window is the season the local time falls in. Once this
      // year's start has passed, that is the season running into next year;
      // before it, the one that began last year. Each start and end is
      // computed for its own year.
      int64_t local = now + static_cast<int64_t>(tzOffset(conf)) * 60;
      if (local > start)
        end = ruleInstant(endRule, year + 1);
      else
        start = ruleInstant(startRule, year - 1);
    }
  }
  setDstWindow(conf, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

bool dstInForce(TimeConf *conf, int64_t now) {
  calcDstWindow(conf, now);
  uint32_t local = localStandardTime(conf, now);
  return dstStart(conf) < local && local < dstEnd(conf);
}

int32_t offsetInForce(const TimeConf *conf, bool on) {
  int64_t offset = static_cast<int64_t>(tzOffset(conf)) + (on ? dstShift(conf) : 0);
  return static_cast<int32_t>(static_cast<uint32_t>(offset));  // wraps as the 32-bit field does
}
