/*
 * Walks a comma-separated list in place, without copying it, and hands each entry to a callback;
 * lookup, removal and the size check differ in that callback. Returning false from it ends the
 * walk early.
 */
#include "mac_list.h"

#include <string.h>

// Calls visit(entry, length) for each non-empty entry of list, in order,
// until it returns false.
template <typename Visit>
static void eachEntry(const char *list, Visit visit) {
  for (const char *p = list; *p;) {
    size_t len = strcspn(p, ",");
    if (len > 0 && !visit(p, len)) return;
    p += len;
    if (*p == ',') ++p;
  }
}

static bool isMac(const char *entry, size_t len, const char *mac) {
  return len == strlen(mac) && memcmp(entry, mac, len) == 0;
}

bool macListHolds(const char *list, const char *mac) {
  bool held = false;
  eachEntry(list, [&](const char *entry, size_t len) {
    // Overwritten for each entry, which works because a match stops the walk at once.
    held = isMac(entry, len, mac);
    return !held;
  });
  return held;
}

int removeMacFromList(const char *list, const char *mac, char *out, size_t size) {
  if (size == 0) return -1;
  out[0] = '\0';
  size_t used = 0;
  bool fits = true;
  eachEntry(list, [&](const char *entry, size_t len) {
    if (isMac(entry, len, mac)) return true;
    size_t comma = used > 0 ? 1 : 0;
    // One byte stays for the terminator: with size 20 and 17 used, comma + len may be 2 at most.
    if (comma + len >= size - used) {
      fits = false;
      return false;
    }
    if (comma) out[used++] = ',';
    memcpy(out + used, entry, len);
    used += len;
    out[used] = '\0';
    return true;
  });
  return fits ? 0 : -1;
}

bool macListFits(const char *list) {
  int entries = 0;
  bool fits = true;
  eachEntry(list, [&](const char *, size_t len) {
    fits = ++entries <= MAC_LIST_MAX && len <= MAC_TEXT_LEN;
    return fits;
  });
  return fits;
}
