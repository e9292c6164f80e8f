// The bound on each command of the boot magic check, in a file of its own so
// that a test build can link a shorter one in its place.
#include "boot_magic.h"

extern const int command_wait_ms = 30 * 1000;
