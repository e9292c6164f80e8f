/*
 * Feeds parsePeriod well-formed texts, spellings of the hexadecimal part and malformed texts,
 * checking the fields it fills or the -1 it returns.
 */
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
  // Day 99 passes because the kind is weekly, and ffffffff is the largest value of 32 bits.
  CHECK_EQ(parsePeriod("59:23:99:1:ffffffff", &p), 0);
}

TEST(the_bits_are_read_as_strtoul_reads_hexadecimal) {
  struct Case {
    const char *text;
    uint32_t bits;
  } cases[] = {{"30:7:1:1:0x3e", 0x3e}, {"30:7:1:1:0X3E", 0x3e}, {"30:7:1:1:0", 0},
               {"30:7:1:1:000000000003e", 0x3e}, {"30:07:01:01:3e", 0x3e}};
  Period p;
  for (const Case &c : cases) {
    CHECK_EQ(parsePeriod(c.text, &p), 0);
    CHECK_EQ(p.tmp_bits, c.bits);
  }
}

TEST(malformed_or_out_of_range_periods_are_refused) {
  // Some texts fail for one reason alone: 0:0:0:2:1 for its day, as the monthly kind needs 1 to
  // 31, and 1:0:1:1:100000000 because its bits need 33 binary digits.
  const char *bad[] = {"", ":::", "1:2:3:4", "1:2:3:4:5:6", "60:0:1:1:1", "0:24:1:1:1", "0:0:0:2:1",
                       "0:0:32:2:1", "+1:0:1:1:1", " 1:0:1:1:1", " 30:7:1:1:3e", "1:0:1:1:1 ",
                       "99999:0:1:1:1", "1:0:1:1:", "1:0:1:1:x", "1:0:1:1:0x", "1:0:1:1:-1",
                       "1:0:1:1: 3e", "1:0:1:1:0x0x3", "1:0:1:1:100000000", "1:0:10000:1:1",
                       "1:0:1:10000:1", "0x1:0:1:1:1", "1:0:1:1:3e\n"};
  Period p;
  for (const char *text : bad) {
    // Prints the text first, as the check below is given only the result.
    if (parsePeriod(text, &p) != -1) fprintf(stderr, "accepted: '%s'\n", text);
    CHECK_EQ(parsePeriod(text, &p), -1);
  }
}

TEST_MAIN()
