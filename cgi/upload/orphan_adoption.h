// Asking the kernel to hand this process the orphans of its descendants
// (a subreaper), in a file of its own so that a test can link a refusal in
// its place and run what happens where the kernel refuses (before 3.4, or
// under an emulator that does not pass the request on).
#pragma once

// 0 when this process adopts its descendants' orphans from now on; -1 when
// the kernel refused.
int adopt_orphans();
