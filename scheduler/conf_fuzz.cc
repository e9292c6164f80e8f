// Fuzzes the readers of the switch's time records, /tmp/timeConf and
// /tmp/app/dlsConf, and what chkdls and genTb compute from them: the DST
// window and whether the recorded state is out of date. The input is two
// bytes that may cut each file short, eight bytes of the moment now, then
// the timeConf record and the dlsConf record.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "dls_check.h"
#include "dls_state.h"
#include "dst_window.h"
#include "time_conf.h"

namespace {

enum { HEAD_SIZE = 10 };

// A memory file holding count bytes of data, or -1.
int memoryFile(const char *name, const uint8_t *data, size_t count, char *path, size_t pathSize) {
  int fd = memfd_create(name, 0);
  if (fd < 0) return -1;
  if (write(fd, data, count) != static_cast<ssize_t>(count)) {
    close(fd);
    return -1;
  }
  snprintf(path, pathSize, "/proc/self/fd/%d", fd);
  return fd;
}

bool ruleIsValid(const DstRule &r) {
  return r.week >= 1 && r.week <= 5 && r.weekday >= 0 && r.weekday <= 6 && r.month >= 1 &&
         r.month <= 12 && r.hour <= 23 && r.minute <= 59;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < HEAD_SIZE) return 0;
  // Mostly whole records; now and then one cut short.
  size_t timeSize = data[0] < 32 ? data[0] * 10u : TIME_CONF_SIZE;
  size_t dlsSize = data[1] < 32 ? data[1] % DLS_STATE_SIZE : DLS_STATE_SIZE;
  uint64_t bits;
  memcpy(&bits, data + 2, sizeof bits);
  // Any moment from 1970 to about 36000.
  int64_t now = static_cast<int64_t>(bits % (1ull << 40));
  data += HEAD_SIZE;
  size -= HEAD_SIZE;
  if (timeSize > size) timeSize = size;
  if (dlsSize > size - timeSize) dlsSize = size - timeSize;

  char timePath[64], dlsPath[64];
  int timeFd = memoryFile("timeConf", data, timeSize, timePath, sizeof timePath);
  int dlsFd = memoryFile("dlsConf", data + timeSize, dlsSize, dlsPath, sizeof dlsPath);
  if (timeFd >= 0 && dlsFd >= 0) {
    static TimeConf conf;
    DlsState recorded;
    if (readTimeConf(timePath, &conf) != 0 || readDlsState(dlsPath, &recorded) != 0) abort();
    dlsChanged(&conf, &recorded, now);
    bool on = dstInForce(&conf, now);
    offsetInForce(&conf, on);
    offsetInForce(&conf, !on);
    // A rule of real dates gives a window that does not end before it
    // starts, for any moment whose window fits the 32-bit readings.
    static const int64_t k1972 = 63072000, k2100 = 4102444800;
    if (dstMode(&conf) != 2 && ruleIsValid(dstStartRule(&conf)) &&
        ruleIsValid(dstEndRule(&conf)) && now >= k1972 && now < k2100 &&
        dstStart(&conf) > dstEnd(&conf))
      abort();
  }
  if (timeFd >= 0) close(timeFd);
  if (dlsFd >= 0) close(dlsFd);
  return 0;
}
