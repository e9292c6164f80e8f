#pragma once
#include <stddef.h>

// Reads exactly size bytes from fd into bytes, going on after short reads
// and interruptions: 0 when they were all read, 1 when the file ended
// first, -1 when a read failed.
int readBlock(int fd, void *bytes, size_t size);
