// The switch's local time as its log shows it. The offset is the one the
// schedule and the management page use: the daylight-saving record's
// (app/dlsConf, bytes 8-11) when that file exists, else the time
// configuration's tz_offset (timeConf, bytes 280-283), else 0 (UTC); both
// are signed 32-bit minutes east of UTC in the switch's own byte order.
#pragma once

#include <stddef.h>

// The offset in minutes east of UTC, from the files under tmp_dir (the
// switch's /tmp). A file that is not a regular file owned by root or by
// this process, or too short to hold its field, gives 0.
int switchUtcOffsetMinutes(const char *tmp_dir);

// "YYYY-MM-DD HH:MM:SS" of epoch seconds shifted by offset_minutes, into out
// (size bytes, always terminated; empty when it does not fit).
void localTimeText(long long epoch, int offset_minutes, char *out, size_t size);
