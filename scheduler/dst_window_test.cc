/*
 * Checks the DST window and the offset in force against records filled in at fixed byte positions:
 * zone at 280, mode at 296, shift at 316, rules at 318 and 323, fixed dates at 328 and 334. The
 * moments passed in are UTC, while the window bounds are local standard time written as if it were
 * UTC. Both dstInForce and calcDstWindow store the window in the record, so dstStart and dstEnd
 * tell the result of the latest call.
 */
#include "dst_window.h"

#include <string.h>

#include "civil_time.h"
#include "testlib.h"

static void put32(TimeConf *c, int offset, int32_t v) { memcpy(c->bytes + offset, &v, 4); }
static void put16(TimeConf *c, int offset, uint16_t v) { memcpy(c->bytes + offset, &v, 2); }

static TimeConf ruleConf(int tz, int shift, DstRule start, DstRule end) {
  TimeConf c;
  memset(&c, 0, sizeof c);
  put32(&c, 280, tz);
  put16(&c, 316, static_cast<uint16_t>(shift));
  unsigned char s[5] = {(unsigned char)start.week, (unsigned char)start.weekday, (unsigned char)start.month,
                        (unsigned char)start.hour, (unsigned char)start.minute};
  unsigned char e[5] = {(unsigned char)end.week, (unsigned char)end.weekday, (unsigned char)end.month,
                        (unsigned char)end.hour, (unsigned char)end.minute};
  memcpy(c.bytes + 318, s, 5);
  memcpy(c.bytes + 323, e, 5);
  return c;
}

// Fields are week, weekday (0 is Sunday), month, hour and minute; week 5 means the last one.
static const DstRule kEuStart = {5, 0, 3, 2, 0}, kEuEnd = {5, 0, 10, 3, 0};

TEST(europe_rule_gives_the_last_sundays_of_march_and_october) {
  TimeConf c = ruleConf(60, 60, kEuStart, kEuEnd);
  int64_t july = utcInstant(2026, 7, 1, 12, 0);
  CHECK(dstInForce(&c, july));
  CHECK_EQ(dstStart(&c), utcInstant(2026, 3, 29, 2, 0));
  // 1 October 2026 is a Thursday, so the first Sunday is the 4th; four weeks more give 32, past
  // the month's end, and one week back gives 25.
  CHECK_EQ(dstEnd(&c), utcInstant(2026, 10, 25, 3, 0));
  CHECK_EQ(offsetInForce(&c, true), 120);
  CHECK(!dstInForce(&c, utcInstant(2026, 12, 1, 12, 0)));
  CHECK_EQ(offsetInForce(&c, false), 60);
  // A 31-day March whose fifth Sunday is the 31st (2024), and a leap February rule.
  calcDstWindow(&c, utcInstant(2024, 6, 1, 0, 0));
  CHECK_EQ(dstStart(&c), utcInstant(2024, 3, 31, 2, 0));
  TimeConf feb = ruleConf(0, 60, DstRule{5, 4, 2, 0, 0}, kEuEnd);  // last Thursday of February
  calcDstWindow(&feb, utcInstant(2024, 6, 1, 0, 0));
  // 1 February 2024 is a Thursday, and 1 + 28 = 29 still fits the leap month, so no week is taken
  // back.
  CHECK_EQ(dstStart(&feb), utcInstant(2024, 2, 29, 0, 0));
}

TEST(the_window_is_strict_at_both_ends) {
  TimeConf c = ruleConf(60, 60, kEuStart, kEuEnd);
  int64_t startUtc = utcInstant(2026, 3, 29, 1, 0);  // 02:00 at UTC+1
  // 01:00 UTC plus 60 minutes equals the start exactly, and the comparison is strict; one second
  // later DST is on.
  CHECK(!dstInForce(&c, startUtc));
  CHECK(dstInForce(&c, startUtc + 1));
  int64_t endUtc = utcInstant(2026, 10, 25, 2, 0);
  CHECK(dstInForce(&c, endUtc - 1));
  CHECK(!dstInForce(&c, endUtc));
}

TEST(fixed_dates_and_an_empty_record) {
  TimeConf c;
  memset(&c, 0, sizeof c);
  // Both rules are equal in a zeroed record, so start and end coincide and no reading lies
  // strictly between them.
  CHECK(!dstInForce(&c, utcInstant(2026, 7, 1, 0, 0)));
  // Mode 2 takes the dates with their own year, so the same day in 2027 is outside the window.
  put32(&c, 296, 2);
  put16(&c, 328, 2026);
  unsigned char s[4] = {5, 1, 0, 0}, e[4] = {9, 30, 23, 59};
  memcpy(c.bytes + 330, s, 4);
  put16(&c, 334, 2026);
  memcpy(c.bytes + 336, e, 4);
  CHECK(dstInForce(&c, utcInstant(2026, 7, 1, 0, 0)));
  CHECK(!dstInForce(&c, utcInstant(2027, 7, 1, 0, 0)));
  CHECK_EQ(dstEnd(&c), utcInstant(2026, 9, 30, 23, 59));
}

// A season across New Year (first Sunday of October to first Sunday of
// April): on through the turn of the year from either side, off in winter.
TEST(a_season_across_new_year_counts_on_both_sides_of_the_turn) {
  TimeConf c = ruleConf(600, 60, DstRule{1, 0, 10, 2, 0}, DstRule{1, 0, 4, 3, 0});
  CHECK(dstInForce(&c, utcInstant(2026, 1, 15, 0, 0)));
  // In January this year's October start is still ahead, so the start is computed anew for 2025.
  CHECK_EQ(dstStart(&c), utcInstant(2025, 10, 5, 2, 0));  // weekdays of 2025, not 2026's
  CHECK_EQ(dstEnd(&c), utcInstant(2026, 4, 5, 3, 0));
  CHECK(!dstInForce(&c, utcInstant(2026, 6, 1, 0, 0)));
  CHECK(dstInForce(&c, utcInstant(2026, 11, 15, 0, 0)));
  CHECK_EQ(dstStart(&c), utcInstant(2026, 10, 4, 2, 0));
  // After the October start it is the end that moves, to the first Sunday of April 2027.
  CHECK_EQ(dstEnd(&c), utcInstant(2027, 4, 4, 3, 0));
  // Local New Year's morning is still the old UTC year.
  CHECK(dstInForce(&c, utcInstant(2026, 12, 31, 20, 0)));
}

TEST(garbage_in_the_record_stays_harmless) {
  TimeConf c;
  memset(&c, 0xff, sizeof c);
  // The result is not checked; the call only has to return with every field out of range.
  dstInForce(&c, 0);
  dstInForce(&c, utcInstant(2037, 12, 31, 23, 59));
  put32(&c, 280, INT32_MAX);
  // The shift still holds 65535, so the sum passes INT32_MAX and wraps to -2147418114.
  CHECK_EQ(offsetInForce(&c, true), static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 65535u));
  localStandardTime(&c, utcInstant(2030, 1, 1, 0, 0));
}

TEST_MAIN()
