// MAC address lists: addresses separated by ",".
#pragma once
#include <stddef.h>

enum {
  MAC_TEXT_LEN = 17,  // six two-digit groups joined by ":"
  MAC_LIST_MAX = 50   // entries a task's record holds
};

// Whether list holds mac as one of its entries: the list is split at ","
// and an entry is compared whole with mac (case matters).
bool macListHolds(const char *list, const char *mac);

// Writes into out (size bytes, always terminated) the entries of list other
// than mac, joined by ","; empty entries vanish and every other entry is
// kept whole. A size of strlen(list) + 1 always suffices; -1 when out is
// smaller than what is to be written, else 0.
int removeMacFromList(const char *list, const char *mac, char *out, size_t size);

// Whether the record can hold list whole: at most 50 entries (empty pieces
// between commas do not count), none longer than 17 characters.
bool macListFits(const char *list);
