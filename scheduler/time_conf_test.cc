/*
 * Writes byte-exact records to a temporary folder and checks what the time and DLS readers make of
 * them. Whole, short and missing files are covered. The tests share the folder that main creates
 * before running them and removes afterwards.
 */
#include "time_conf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "captured_output.h"
#include "dls_state.h"
#include "testlib.h"

static char g_dir[] = "/tmp/time_conf_test.XXXXXX";

// Mode "w" truncates, so writing a shorter record over a longer one really leaves a short file.
static void writeFile(const char *path, const void *bytes, size_t size) {
  FILE *f = fopen(path, "w");
  CHECK(f);
  if (!f) return;
  CHECK_EQ(fwrite(bytes, 1, size, f), size);
  CHECK_EQ(fclose(f), 0);
}

TEST(fields_are_read_in_the_machine_byte_order_at_their_offsets) {
  unsigned char bytes[TIME_CONF_SIZE];
  // The filler is not zero, so a getter that reads from a wrong offset shows up as a wrong value.
  memset(bytes, 0xaa, sizeof bytes);
  int32_t tz = -570, mode = 2;
  uint16_t shift = 30, startYear = 2027, endYear = 2028;
  memcpy(bytes + 280, &tz, 4);
  memcpy(bytes + 296, &mode, 4);
  memcpy(bytes + 316, &shift, 2);
  // Two rules of five bytes each: the second, 1, 6, 11, 3, 30, is the end rule checked below.
  const unsigned char rules[10] = {5, 0, 3, 2, 0, 1, 6, 11, 3, 30};
  memcpy(bytes + 318, rules, 10);
  memcpy(bytes + 328, &startYear, 2);
  const unsigned char start[4] = {3, 14, 1, 59}, end[4] = {12, 31, 23, 58};
  memcpy(bytes + 330, start, 4);
  memcpy(bytes + 334, &endYear, 2);
  memcpy(bytes + 336, end, 4);
  char path[64];
  snprintf(path, sizeof path, "%s/timeConf", g_dir);
  writeFile(path, bytes, sizeof bytes);

  TimeConf c;
  readTimeConf(path, &c);
  CHECK_EQ(tzOffset(&c), -570);
  CHECK_EQ(dstMode(&c), 2);
  CHECK_EQ(dstShift(&c), 30);
  DstRule r = dstEndRule(&c);
  CHECK_EQ(r.week, 1);
  CHECK_EQ(r.weekday, 6);
  CHECK_EQ(r.month, 11);
  CHECK_EQ(r.hour, 3);
  CHECK_EQ(r.minute, 30);
  CHECK_EQ(dstStartRule(&c).week, 5);
  DstDate d = dstStartDate(&c);
  CHECK_EQ(d.year, 2027);
  CHECK_EQ(d.month, 3);
  CHECK_EQ(d.day, 14);
  CHECK_EQ(d.hour, 1);
  CHECK_EQ(d.minute, 59);
  d = dstEndDate(&c);
  CHECK_EQ(d.year, 2028);
  CHECK_EQ(d.minute, 58);
  setDstWindow(&c, 7, 9);
  CHECK_EQ(dstStart(&c), 7u);
  CHECK_EQ(dstEnd(&c), 9u);

  // One byte short, or absent: all zeros.
  writeFile(path, bytes, sizeof bytes - 1);
  // c still holds the values of the full read, so zeros here prove that the reader cleared it.
  readTimeConf(path, &c);
  CHECK_EQ(tzOffset(&c), 0);
  CHECK_EQ(dstShift(&c), 0);
  unlink(path);
  readTimeConf(path, &c);
  CHECK_EQ(dstMode(&c), 0);
}

TEST(the_dls_record_round_trips_and_short_files_read_as_nothing) {
  char path[64];
  snprintf(path, sizeof path, "%s/dlsConf", g_dir);
  CHECK_EQ(writeDlsState(path, true, -240), 0);
  DlsState s;
  readDlsState(path, &s);
  CHECK(dlsStateIs(&s, "on"));
  CHECK(!dlsStateIs(&s, "off"));
  CHECK_EQ(s.dls_offset, -240);
  std::string record = testlib::file_text(path);
  // Eight bytes of zero-padded text and four of offset.
  CHECK_EQ(record.size(), 12u);
  CHECK_TEXT(record.substr(0, 8), std::string("on\0\0\0\0\0\0", 8));
  CHECK_EQ(writeDlsState(path, false, 60), 0);
  readDlsState(path, &s);
  CHECK(dlsStateIs(&s, "off"));
  CHECK_EQ(s.dls_offset, 60);
  writeFile(path, "on", 2);
  readDlsState(path, &s);
  // The two bytes do spell "on", but a partial record must not count as a state.
  CHECK(!dlsStateIs(&s, "on"));
  CHECK_EQ(s.dls_offset, 0);
  unlink(path);
  CHECK_EQ(writeDlsState("/nonexistent-dir/dlsConf", true, 0), -1);
}

int main() {
  // mkdtemp replaces the X characters in place, which is why g_dir is a writable array.
  if (!mkdtemp(g_dir)) return 1;
  int rc = testlib::run_all();
  // rmdir removes only an empty folder, so each test has to unlink its own file.
  rmdir(g_dir);
  return rc;
}
