#include "dls_check.h"

#include <string.h>

#include "civil_time.h"
#include "testlib.h"

// UTC+1 with the European rule and a one-hour shift.
static TimeConf europe() {
  TimeConf c;
  memset(&c, 0, sizeof c);
  int32_t tz = 60;
  uint16_t shift = 60;
  memcpy(c.bytes + 280, &tz, 4);
  memcpy(c.bytes + 316, &shift, 2);
  const unsigned char rules[10] = {5, 0, 3, 2, 0, 5, 0, 10, 3, 0};
  memcpy(c.bytes + 318, rules, 10);
  return c;
}

static DlsState recorded(const char *state, int32_t offset) {
  DlsState s;
  memset(&s, 0, sizeof s);
  memcpy(s.dls_state, state, strlen(state));
  s.dls_offset = offset;
  return s;
}

TEST(the_table_is_rewritten_exactly_when_state_or_offset_moved) {
  int64_t summer = utcInstant(2026, 7, 1, 0, 0), winter = utcInstant(2026, 12, 1, 0, 0);
  struct Case {
    int64_t now;
    const char *state;
    int32_t offset;
    bool changed;
  } cases[] = {
      {summer, "on", 120, false},
      {summer, "off", 120, true},
      {summer, "on", 60, true},     // the zone changed
      {summer, "", 0, true},        // nothing recorded yet
      {winter, "off", 60, false},
      {winter, "on", 120, true},    // the window was left
      {winter, "off", 0, false},    // a changed zone alone does not count outside the window
      {winter, "", 0, false},
      {winter, "onx", 0, false},
  };
  for (const Case &c : cases) {
    TimeConf conf = europe();
    DlsState s = recorded(c.state, c.offset);
    CHECK_EQ(dlsChanged(&conf, &s, c.now), c.changed);
  }
  // Inside the window with no record, a zero offset in force needs nothing.
  TimeConf zero = europe();
  int32_t tz = -60;
  memcpy(zero.bytes + 280, &tz, 4);
  DlsState none = recorded("", 0);
  CHECK(!dlsChanged(&zero, &none, summer));
}

TEST_MAIN()
