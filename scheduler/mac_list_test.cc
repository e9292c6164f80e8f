#include "mac_list.h"

#include <string.h>

#include "testlib.h"

TEST(the_address_leaves_every_place_it_holds_and_nothing_else) {
  static char out[MAC_LIST_SIZE];
  struct Case {
    const char *list, *mac, *expected;
  } cases[] = {
      {"00:11:22:33:44:55,66:77:88:99:aa:bb", "00:11:22:33:44:55", "66:77:88:99:aa:bb"},
      {"00:11:22:33:44:55", "00:11:22:33:44:55", ""},
      {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF", "aa:bb:cc:dd:ee:ff"},  // case matters
      {",a,,b,a,", "a", "b"},                                           // empty pieces vanish
      {"00:11:22:33:44:55:66,x", "00:11:22:33:44:55", "x"},             // pieces cut to 17
      {"", "a", ""},
  };
  for (const Case &c : cases) {
    removeMacFromList(c.list, c.mac, out);
    CHECK_STREQ(out, c.expected);
  }
}

TEST(fifty_full_entries_fit_and_the_rest_are_dropped) {
  static char list[60 * 18 + 1], out[MAC_LIST_SIZE];
  list[0] = '\0';
  for (int i = 0; i < 60; ++i) strcat(list, i ? ",00:11:22:33:44:55" : "00:11:22:33:44:55");
  removeMacFromList(list, "x", out);
  CHECK_EQ(strlen(out), 50 * 18 - 1);
}

TEST_MAIN()
