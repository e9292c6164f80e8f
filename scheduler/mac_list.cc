#include "mac_list.h"

#include <string.h>

void removeMacFromList(const char *list, const char *mac, char *out) {
  size_t used = 0;
  int entries = 0;
  out[0] = '\0';
  const char *p = list;
  while (*p && entries < MAC_LIST_MAX) {
    size_t len = strcspn(p, ",");
    if (len > 0) {
      ++entries;
      size_t kept = len < size_t{MAC_TEXT_LEN} ? len : size_t{MAC_TEXT_LEN};
      bool same = kept == strlen(mac) && memcmp(p, mac, kept) == 0;
      if (!same) {
        // 50 entries of 17 characters and 49 commas always fit.
        if (used > 0) out[used++] = ',';
        memcpy(out + used, p, kept);
        used += kept;
        out[used] = '\0';
      }
    }
    p += len;
    if (*p == ',') ++p;
  }
}
