// The UTC calendar, done here rather than by the C library so that no zone
// or daylight-saving setting of the process can creep in. Instants are
// seconds since the epoch; months run 1-12 and days 1-31, but any values
// are accepted and carried over linearly (month 13 is January of the next
// year, day 32 of January is 1 February), as timegm does.
#pragma once
#include <stdint.h>

int64_t utcInstant(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute);

// The fields of an instant; weekday 0 is Sunday.
struct CivilTime {
  int64_t year;
  int month, day, hour, minute, weekday;
};
CivilTime utcFields(int64_t instant);

bool isGregorianLeap(int64_t year);
