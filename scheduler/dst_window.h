// The daylight-saving window and the offset in force.
#pragma once
#include <stdint.h>

#include "time_conf.h"

// Fills the record's dst_start and dst_end for the moment now (seconds since
// the epoch). Both are local standard-time readings expressed as if they
// were UTC, to be compared with now + tz_offset minutes.
void calcDstWindow(TimeConf *conf, int64_t now);

// now + tz_offset minutes, as the 32-bit reading the window is compared with.
uint32_t localStandardTime(const TimeConf *conf, int64_t now);

// Whether DST is in force at now: the window is computed (and kept in the
// record) and the local reading must lie strictly inside it.
bool dstInForce(TimeConf *conf, int64_t now);

// The offset in force in minutes east of UTC: tz_offset, plus dst_shift when on.
int32_t offsetInForce(const TimeConf *conf, bool on);
