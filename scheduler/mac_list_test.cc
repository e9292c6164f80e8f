/*
 * Checks lookup and removal against one table of lists, then the limits: a list of 60 entries, a
 * buffer too small for it, and the entry count and length that macListFits accepts.
 */
#include "mac_list.h"

#include <string.h>

#include "testlib.h"

TEST(the_address_leaves_every_place_it_holds_and_nothing_else) {
  static char out[256];
  struct Case {
    const char *list, *mac, *expected;
    bool held;
  } cases[] = {
      {"00:11:22:33:44:55,66:77:88:99:aa:bb", "00:11:22:33:44:55", "66:77:88:99:aa:bb", true},
      {"00:11:22:33:44:55", "00:11:22:33:44:55", "", true},
      {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF", "aa:bb:cc:dd:ee:ff", false},  // case matters
      {",a,,b,a,", "a", "b", true},                                             // empty pieces vanish
      // Entries are compared and kept whole, however long.
      {"00:11:22:33:44:55EXTRA,00:11:22:33:44:55", "00:11:22:33:44:55", "00:11:22:33:44:55EXTRA", true},
      {"00:11:22:33:44:55EXTRA", "00:11:22:33:44:55", "00:11:22:33:44:55EXTRA", false},
      {"", "a", "", false},
  };
  for (const Case &c : cases) {
    CHECK_EQ(macListHolds(c.list, c.mac), c.held);
    // This is the smallest size the header promises to suffice, so each row tests that bound too.
    CHECK_EQ(removeMacFromList(c.list, c.mac, out, strlen(c.list) + 1), 0);
    CHECK_STREQ(out, c.expected);
  }
}

TEST(sixty_entries_all_stay_and_a_short_buffer_is_refused_not_overrun) {
  static char list[60 * 18 + 1], out[sizeof list];
  list[0] = '\0';
  for (int i = 0; i < 60; ++i) strcat(list, i ? ",00:11:22:33:44:56" : "00:11:22:33:44:55");
  CHECK_EQ(removeMacFromList(list, "00:11:22:33:44:55", out, strlen(list) + 1), 0);
  // 59 entries of 17 characters and 58 commas make 1061.
  CHECK_EQ(strlen(out), 59 * 18 - 1);
  char small[20];
  // No entry equals x, so all 60 would have to be written; the first takes 17 of the 20 bytes and
  // the second no longer fits.
  CHECK_EQ(removeMacFromList(list, "x", small, sizeof small), -1);
  CHECK_EQ(strlen(small) < sizeof small, true);
}

TEST(a_list_fits_the_record_with_fifty_entries_of_seventeen_characters) {
  static char list[52 * 18 + 1];
  list[0] = '\0';
  // The leading comma makes an empty piece, which is not counted, so the list has exactly 50
  // entries.
  for (int i = 0; i < 50; ++i) strcat(list, ",00:11:22:33:44:55");
  CHECK_EQ(macListFits(list), true);
  CHECK_EQ(macListFits(",,"), true);
  CHECK_EQ(macListFits(""), true);
  strcat(list, ",x");
  CHECK_EQ(macListFits(list), false);  // 51 entries
  CHECK_EQ(macListFits("00:11:22:33:44:55X"), false);
}

TEST_MAIN()
