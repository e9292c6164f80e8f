// Milliseconds of the monotonic clock, for bounds on waits: setting the
// wall clock moves no bound.
#pragma once

long long monotonic_ms();
