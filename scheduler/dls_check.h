#pragma once
#include <stdint.h>

#include "dls_state.h"
#include "time_conf.h"

// Whether a cron table written under the recorded state is out of date at
// now: inside the DST window when "off" was recorded or the offset in force
// differs; outside it only when "on" was recorded.
bool dlsChanged(TimeConf *conf, const DlsState *recorded, int64_t now);
