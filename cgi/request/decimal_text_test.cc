#include "request/decimal_text.h"

#include <climits>
#include <cstdio>
#include <string>

#include "captured_output.h"
#include "testlib.h"

// Every figure the answers carry (codes, percentages, sizes) reads as "%d"
// would write it, the ends of the int range and each digit-count step included.
TEST(decimal_text_is_what_printf_writes) {
  const int values[] = {0,         1,        -1,       9,       10,      -10,     99,
                        100,       101,      200,      -200,    999999,  1000000, 31457280,
                        INT_MAX,   INT_MIN,  INT_MAX - 1, INT_MIN + 1, 2147483600, -2147483600};
  for (int value : values) {
    char expected[32];
    snprintf(expected, sizeof expected, "%d", value);
    char text[DECIMAL_TEXT_SIZE];
    int length = format_decimal(value, text);
    CHECK_TEXT(std::string(text), expected);
    CHECK(length == (int)std::string(expected).size());
    CHECK_TEXT(testlib::captured([&](FILE *out) { write_decimal(out, value); }), expected);
  }
}
