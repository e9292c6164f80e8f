// Integers written in decimal without the printf engine: the polled status
// answer starts a fresh process each time, and on the device every distinct
// piece of library code it runs costs start-up time.
#pragma once
#include <cstdio>

// Room for any int in decimal: sign, ten digits and the terminator.
enum { DECIMAL_TEXT_SIZE = 12 };

// Writes value as "%d" does into text (DECIMAL_TEXT_SIZE bytes, terminated);
// gives the number of characters.
int format_decimal(int value, char *text);

// Writes value to out as "%d" does.
void write_decimal(FILE *out, int value);
