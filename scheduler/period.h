// The period of a task: "min:hour:day:kind:bits", local time of the switch.
#pragma once
#include <stdint.h>

enum { PERIOD_WEEKLY = 1, PERIOD_MONTHLY = 2 };

struct Period {
  int tmp_min, tmp_hour, tmp_day, time_state;
  uint32_t tmp_bits;  // weekly: bit 0 Sunday .. bit 6 Saturday; monthly: bit 0 January .. bit 11 December
};

// Parses text; 0 on success, -1 when it is not five parts separated by ":"
// (four decimal, the last hexadecimal with an optional "0x" or "0X", as
// strtoul reads it, at most 32 bits; no signs or spaces) or when the minute
// is not 0-59, the hour not 0-23, the day or the kind above 9999, or
// (monthly kind) the day not 1-31. Both genTb and add read periods here,
// so that add stores only periods that genTb can use.
int parsePeriod(const char *text, Period *period);
