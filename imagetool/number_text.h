// Number conversion for option arguments.
#pragma once
#include <cstdint>

// strtoul as the switch's 32-bit C library does it, on every build: optional
// blanks, an optional sign, digits of `base` (base 16 allows a 0x prefix);
// a value past 32 bits gives 0xFFFFFFFF, a minus sign negates modulo 2^32,
// and text that is no number gives 0.
uint32_t strtoul32(const char *text, int base);
