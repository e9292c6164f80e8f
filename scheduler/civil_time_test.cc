/*
 * Checks the calendar conversions against fixed dates on both sides of 1970, with fields out of
 * range, and against each other over a whole leap-year cycle. The fixed instants pin the epoch,
 * which the round trip alone would not: two functions shifted alike still agree.
 */
#include "civil_time.h"

#include "testlib.h"

TEST(known_instants_and_their_fields) {
  CHECK_EQ(utcInstant(1970, 1, 1, 0, 0), 0);
  CHECK_EQ(utcInstant(2000, 3, 1, 0, 0), 951868800);
  // The last whole minute that fits a signed 32-bit count of seconds.
  CHECK_EQ(utcInstant(2038, 1, 19, 3, 14), 2147483640);
  CHECK_EQ(utcInstant(1969, 12, 31, 23, 59), -60);
  CivilTime t = utcFields(951868800 - 60);  // 2000-02-29 23:59, a Tuesday
  CHECK_EQ(t.year, 2000);
  CHECK_EQ(t.month, 2);
  CHECK_EQ(t.day, 29);
  CHECK_EQ(t.hour, 23);
  CHECK_EQ(t.minute, 59);
  CHECK_EQ(t.weekday, 2);
  CHECK_EQ(utcFields(-60).weekday, 3);  // 1969-12-31 was a Wednesday
}

TEST(out_of_range_fields_carry_over_like_timegm) {
  CHECK_EQ(utcInstant(2025, 13, 1, 0, 0), utcInstant(2026, 1, 1, 0, 0));
  CHECK_EQ(utcInstant(2025, 0, 1, 0, 0), utcInstant(2024, 12, 1, 0, 0));
  CHECK_EQ(utcInstant(2025, 2, 29, 0, 0), utcInstant(2025, 3, 1, 0, 0));
  CHECK_EQ(utcInstant(2025, 3, 0, 0, 0), utcInstant(2025, 2, 28, 0, 0));
  // 24:60 is 25 hours, so 01:00 on the next day.
  CHECK_EQ(utcInstant(2025, 1, 1, 24, 60), utcInstant(2025, 1, 2, 1, 0));
}

TEST(fields_and_instants_agree_day_by_day_over_four_centuries) {
  int64_t previous = utcInstant(1900, 1, 1, 0, 0) - 86400;
  // 146097 days are 400 Gregorian years, after which the leap-year pattern repeats.
  for (int64_t day = 0; day < 146097; ++day) {
    int64_t instant = utcInstant(1900, 1, 1, 12, 30) + day * 86400;
    CivilTime t = utcFields(instant);
    if (utcInstant(t.year, t.month, t.day, t.hour, t.minute) != instant) {
      CHECK_EQ(utcInstant(t.year, t.month, t.day, t.hour, t.minute), instant);
      // Stops at the first mismatch, as later days would likely repeat it.
      break;
    }
    CHECK(instant > previous);
    previous = instant;
  }
  CHECK(isGregorianLeap(2000));
  CHECK(!isGregorianLeap(2100));
  CHECK(isGregorianLeap(2028));
  CHECK(!isGregorianLeap(2026));
}

TEST_MAIN()
