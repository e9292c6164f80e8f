// Decimal numbers from command-line words.
#pragma once
#include <stdint.h>

// The value of the leading decimal number of text (optional sign), clamped
// to the 32-bit range; 0 when there is none, as atoi gives.
int32_t decimalValue(const char *text);
