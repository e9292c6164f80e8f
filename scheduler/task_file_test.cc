/*
 * Checks the escaping of task names and the length limits of the buffers they are written to, by
 * comparing whole paths and return codes.
 */
#include "task_file.h"

#include <string.h>

#include "testlib.h"

TEST(task_files_stay_directly_inside_the_task_folder) {
  static char path[TASK_PATH_SIZE];
  struct Case {
    const char *name, *expected;
  } cases[] = {
      {"night_off", "/tmp/app/cron/night_off"},
      {"../x", "/tmp/app/cron/..%2Fx"},
      {"a/b", "/tmp/app/cron/a%2Fb"},
      {"a%2Fb", "/tmp/app/cron/a%252Fb"},  // never the same file as "a/b"
      {"..", "/tmp/app/cron/%2E."},
      {".", "/tmp/app/cron/%2E"},
      {"Tasktimer.db", "/tmp/app/cron/%54asktimer.db"},
      {"Tasktimer.db-journal", "/tmp/app/cron/%54asktimer.db-journal"},
      {"crontabs", "/tmp/app/cron/%63rontabs"},
      {"...", "/tmp/app/cron/..."},
      {"it's \"$(touch x)\" \\", "/tmp/app/cron/it's \"$(touch x)\" \\"},
  };
  for (const Case &c : cases) {
    CHECK_EQ(taskFilePath(c.name, path, sizeof path), 0);
    CHECK_STREQ(path, c.expected);
  }
  // The prefix ends in a dot of its own, so three dots stand before the escaped slash.
  CHECK_EQ(ssidCfgPath("../x", path, sizeof path), 0);
  CHECK_STREQ(path, "/tmp/app/cron/crontabs/wtp_ssid_cfg...%2Fx");
}

TEST(empty_or_too_long_names_give_no_path) {
  static char path[TASK_PATH_SIZE], name[TASK_PATH_SIZE];
  CHECK_EQ(taskFilePath("", path, sizeof path), -1);
  // Each of the 4095 slashes grows to three characters, so the name alone outgrows the path
  // buffer.
  memset(name, '/', sizeof name - 1);
  name[sizeof name - 1] = '\0';
  CHECK_EQ(taskFilePath(name, path, sizeof path), -1);
  char small[8];
  // Eight letters need nine bytes with the terminator; seven fill the buffer exactly.
  CHECK_EQ(taskFileName("abcdefgh", small, sizeof small), -1);
  CHECK_EQ(taskFileName("abcdefg", small, sizeof small), 0);
}

TEST_MAIN()
