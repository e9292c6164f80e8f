#include "dls_check.h"

#include "dst_window.h"

bool dlsChanged(TimeConf *conf, const DlsState *recorded, int64_t now) {
  if (dstInForce(conf, now)) {
    return dlsStateIs(recorded, "off") ||
           recorded->dls_offset != offsetInForce(conf, true);
  }
  // Outside the window only a recorded "on" counts; a changed time zone
  // alone does not.
  return dlsStateIs(recorded, "on");
}
