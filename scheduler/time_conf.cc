/*
 * Loads a fixed-size time record and picks typed fields out of it by byte offset. readTimeConf has
 * to fill the record first; the getters then take multi-byte numbers through load, and ruleAt and
 * dateAt gather the grouped fields. setDstWindow changes the copy in memory and leaves the file as
 * it is.
 */
#include "time_conf.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "read_block.h"
#include "regular_file.h"

enum {
  OFF_TZ_OFFSET = 280,
  OFF_DST_MODE = 296,
  OFF_DST_START = 308,
  OFF_DST_END = 312,
  OFF_DST_SHIFT = 316,
  OFF_RULE_START = 318,
  OFF_RULE_END = 323,
  OFF_FIXED_START = 328,
  OFF_FIXED_END = 334
};

int readTimeConf(const char *path, TimeConf *conf) {
  // Clearing before the open means both early returns leave zeros.
  memset(conf->bytes, 0, sizeof conf->bytes);
  // "r+": a file this program could not also write counts as absent.
  int fd = openRegularFile(path, O_RDWR);
  if (fd == REGULAR_FILE_ABSENT) return 0;
  if (fd < 0) return -1;
  int result = readBlock(fd, conf->bytes, sizeof conf->bytes);
  // An incomplete read may already have filled part of the record, and half a record must not pass
  // for settings.
  if (result != 0) memset(conf->bytes, 0, sizeof conf->bytes);
  close(fd);
  return result < 0 ? -1 : 0;
}

template <typename T>
static T load(const TimeConf *conf, int offset) {
  T value;
  // The byte array promises no alignment for T, so the value is copied out instead of read through
  // a cast pointer.
  memcpy(&value, conf->bytes + offset, sizeof value);
  return value;
}

int32_t tzOffset(const TimeConf *conf) { return load<int32_t>(conf, OFF_TZ_OFFSET); }
int32_t dstMode(const TimeConf *conf) { return load<int32_t>(conf, OFF_DST_MODE); }
uint16_t dstShift(const TimeConf *conf) { return load<uint16_t>(conf, OFF_DST_SHIFT); }
uint32_t dstStart(const TimeConf *conf) { return load<uint32_t>(conf, OFF_DST_START); }
uint32_t dstEnd(const TimeConf *conf) { return load<uint32_t>(conf, OFF_DST_END); }

static DstRule ruleAt(const TimeConf *conf, int offset) {
  const unsigned char *b = conf->bytes + offset;
  return DstRule{b[0], b[1], b[2], b[3], b[4]};
}
DstRule dstStartRule(const TimeConf *conf) { return ruleAt(conf, OFF_RULE_START); }
DstRule dstEndRule(const TimeConf *conf) { return ruleAt(conf, OFF_RULE_END); }

static DstDate dateAt(const TimeConf *conf, int offset) {
  // The year takes two bytes: from offset 328, the month is at 330 and the minute at 333.
  const unsigned char *b = conf->bytes + offset + 2;
  return DstDate{load<uint16_t>(conf, offset), b[0], b[1], b[2], b[3]};
}
DstDate dstStartDate(const TimeConf *conf) { return dateAt(conf, OFF_FIXED_START); }
DstDate dstEndDate(const TimeConf *conf) { return dateAt(conf, OFF_FIXED_END); }

void setDstWindow(TimeConf *conf, uint32_t start, uint32_t end) {
  memcpy(conf->bytes + OFF_DST_START, &start, sizeof start);
  memcpy(conf->bytes + OFF_DST_END, &end, sizeof end);
}
