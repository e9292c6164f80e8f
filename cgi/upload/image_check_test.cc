#include "upload/image_check.h"

#include "testlib.h"

// The image's own archive is only found for a series named like the tool's
// payload file, so the choice of compatibility script is checked here.
TEST(vrn_switches_run_their_own_compatibility_script) {
  char command[256];
  compat_check_command("VRN-8", "0000abcd", command, sizeof command);
  CHECK_STREQ(command, "(cd /tmp/upgrade/image;./kix_imagecheck_vrn.sh) &");
  compat_check_command("MAV-RTL93xx", "0000abcd", command, sizeof command);
  CHECK_STREQ(command, "(cd /tmp/upgrade/image;./kix_imagecheck.sh 0000abcd) &");
  compat_check_command("VR", "1", command, sizeof command);
  CHECK_STREQ(command, "(cd /tmp/upgrade/image;./kix_imagecheck.sh 1) &");
}

TEST(series_prefixes_compare_over_their_own_length) {
  struct { const char *name, *prefix; int has; } cases[] = {
      {"HDQ-2400", "HDQ", 1},         {"HDQ", "HDQ", 1},
      {"HD", "HDQ", 0},               {"hdq-2400", "HDQ", 0},
      {"ZEP-RTL83xx-FIT-48", "ZEP-RTL83xx-FIT", 1},
      {"ZEP-RTL83xx-FI", "ZEP-RTL83xx-FIT", 0},
      {"KORVAN", "KORVAN", 1},        {"", "WPN", 0},
  };
  for (auto &c : cases) CHECK_EQ(series_has_prefix(c.name, c.prefix), c.has);
}

TEST_MAIN()
