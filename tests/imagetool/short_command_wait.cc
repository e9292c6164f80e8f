// Linked into Blobsmith_short_wait in place of the tool's 30 s bound, so
// that the tests of a boot-environment tool that never answers take a
// second, not half a minute.
#include "boot_magic.h"

extern const int command_wait_ms = 1500;
