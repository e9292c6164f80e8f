// MAC address lists: addresses separated by ",".
#pragma once
#include <stddef.h>

enum {
  MAC_TEXT_LEN = 17,     // six two-digit groups joined by ":"
  MAC_LIST_MAX = 50,     // entries kept when a list is split
  MAC_LIST_SIZE = MAC_LIST_MAX * (MAC_TEXT_LEN + 1)  // a joined list and its terminator
};

// Writes into out (MAC_LIST_SIZE bytes, always terminated) the entries of
// list other than mac, joined by ",". The list is split at ","; empty
// entries vanish, each entry is cut to 17 characters and only the first 50
// are kept; an entry is dropped when it equals mac exactly (case matters).
void removeMacFromList(const char *list, const char *mac, char *out);
