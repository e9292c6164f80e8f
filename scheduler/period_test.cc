#include "period.h"

#include "testlib.h"

TEST(periods_parse_into_their_five_parts) {
  Period p;
  CHECK_EQ(parsePeriod("30:7:1:1:3e", &p), 0);
  CHECK_EQ(p.tmp_min, 30);
  CHECK_EQ(p.tmp_hour, 7);
  CHECK_EQ(p.tmp_day, 1);
  CHECK_EQ(p.time_state, PERIOD_WEEKLY);
  CHECK_EQ(p.tmp_bits, 0x3eu);
  CHECK_EQ(parsePeriod("05:23:31:2:FFF", &p), 0);
  CHECK_EQ(p.tmp_bits, 0xfffu);
  CHECK_EQ(parsePeriod("0:0:0:0:0", &p), 0);  // kind 0 is read; it yields no line later
  CHECK_EQ(parsePeriod("59:23:99:1:ffffffff", &p), 0);
}

TEST(malformed_or_out_of_range_periods_are_refused) {
  const char *bad[] = {"", ":::", "1:2:3:4", "1:2:3:4:5:6", "60:0:1:1:1", "0:24:1:1:1", "0:0:0:2:1",
                       "0:0:32:2:1", "+1:0:1:1:1", " 1:0:1:1:1", "1:0:1:1:1 ", "99999:0:1:1:1",
                       "1:0:1:1:", "1:0:1:1:x"};
  Period p;
  for (const char *text : bad) CHECK_EQ(parsePeriod(text, &p), -1);
}

TEST_MAIN()
