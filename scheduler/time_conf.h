// The time configuration another component of the switch writes to
// /tmp/timeConf: a 340-byte record of which only the fields below are ours.
// Numbers are in the machine's own byte order.
#pragma once
#include <stdint.h>

enum { TIME_CONF_SIZE = 340 };

struct TimeConf {
  unsigned char bytes[TIME_CONF_SIZE];
};
static_assert(sizeof(TimeConf) == TIME_CONF_SIZE, "the record is exactly 340 bytes");

// A rule date: the week-th weekday (5: the last) of month, at hour:minute.
struct DstRule {
  int week, weekday, month, hour, minute;
};
// A fixed date; year is the full year number.
struct DstDate {
  int year, month, day, hour, minute;
};

// Reads the record from path; an absent file or less than one whole record
// leaves it all zeros (0). -1, with the record all zeros, when something
// other than a regular file stands at path or reading it failed: then the
// switch's time is not known.
int readTimeConf(const char *path, TimeConf *conf);

int32_t tzOffset(const TimeConf *conf);   // minutes east of UTC
int32_t dstMode(const TimeConf *conf);    // 2: fixed dates, else the rule
uint16_t dstShift(const TimeConf *conf);  // minutes added while DST is on
DstRule dstStartRule(const TimeConf *conf);
DstRule dstEndRule(const TimeConf *conf);
DstDate dstStartDate(const TimeConf *conf);
DstDate dstEndDate(const TimeConf *conf);

uint32_t dstStart(const TimeConf *conf);
uint32_t dstEnd(const TimeConf *conf);
void setDstWindow(TimeConf *conf, uint32_t start, uint32_t end);
