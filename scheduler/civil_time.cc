/*
 * Converts between UTC fields and epoch seconds in integer arithmetic. Both directions count days
 * in 400-year eras of 146097 days, with years starting in March so that a leap day comes last;
 * utcFields undoes the steps of daysToMonthStart.
 */
#include "civil_time.h"

// Rounds down where C division truncates: floorDiv(-60, 86400) is -1, the day before the epoch.
static int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to year-month-01 (proleptic Gregorian, month 1-12).
static int64_t daysToMonthStart(int64_t year, int64_t month) {
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = floorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;  // March is 0
  // Days before month mp: April is 1 and gives 155 / 5 = 31.
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t utcInstant(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  year += floorDiv(month - 1, 12);
  // Month 0 becomes 12, with the year already lowered by one above.
  month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
  int64_t days = daysToMonthStart(year, month) + day - 1;
  return days * 86400 + hour * 3600 + minute * 60;
}

CivilTime utcFields(int64_t instant) {
  int64_t days = floorDiv(instant, 86400);
  int64_t secs = instant - days * 86400;
  CivilTime t;
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs % 3600 / 60);
  t.weekday = static_cast<int>((days % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  int64_t z = days + 719468;
  int64_t era = floorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  // The corrections cancel leap days: doe 1460 gives 1459 / 365 = 3, still the fourth year.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2);
  return t;
}

bool isGregorianLeap(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
