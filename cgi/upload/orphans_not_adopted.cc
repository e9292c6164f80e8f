// Linked in place of orphan_adoption.cc by a test: the kernel refuses, as
// before 3.4 or under an emulator that does not pass the request on.
#include "upload/orphan_adoption.h"

int adopt_orphans() { return -1; }
