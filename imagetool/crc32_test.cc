#include "crc32.h"

#include <cstdlib>

#include "testlib.h"

namespace {
const unsigned char kCheck[] = "123456789";

// The definition, one bit at a time, without any table.
uint32_t bitwise_register(uint32_t reg, const unsigned char *p, size_t len) {
  while (len--) {
    reg ^= *p++;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? 0xEDB88320u ^ (reg >> 1) : reg >> 1;
  }
  return reg;
}
}  // namespace

TEST(check_values) {
  CHECK_EQ(crc32(0, kCheck, 9), 0xCBF43926u);
  CHECK_EQ(update_crc32(kCheck, 9), 0x2DFD2D88u);
  CHECK_EQ(crc32(0, kCheck, 0), 0u);
  CHECK_EQ(update_crc32(kCheck, 0), 0u);
  CHECK_EQ(crc32_tab[1], 0x77073096u);
  CHECK_EQ(crc32_tab[255], 0x2D02EF8Du);
}

TEST(continuing_a_crc_equals_one_pass) {
  CHECK_EQ(crc32(crc32(0, kCheck, 4), kCheck + 4, 5), 0xCBF43926u);
  CHECK_EQ(update_crc32(kCheck, 9), ~crc32(0xFFFFFFFFu, kCheck, 9));
}

// The sliced loop must agree with the bitwise definition for every length
// around the 16-byte step and for every start alignment.
TEST(sliced_loop_matches_the_definition) {
  static unsigned char buf[4096 + 32];
  unsigned seed = 12345;
  for (size_t i = 0; i < sizeof buf; ++i) {
    seed = seed * 1103515245u + 12345u;
    buf[i] = (unsigned char)(seed >> 16);
  }
  for (size_t off = 0; off < 16; ++off)
    for (size_t len = 0; len < 70; ++len) {
      CHECK_EQ(crc32_register(0, buf + off, len), bitwise_register(0, buf + off, len));
      CHECK_EQ(crc32_register(0xFFFFFFFFu, buf + off, len),
               bitwise_register(0xFFFFFFFFu, buf + off, len));
    }
  CHECK_EQ(update_crc32(buf + 3, 4096), bitwise_register(0, buf + 3, 4096));
  CHECK_EQ(crc32(0, buf + 1, 4095), ~bitwise_register(0xFFFFFFFFu, buf + 1, 4095));
}

// Long buffers run in three lanes that are joined at the end; the joined
// result must still be the one of the definition.
TEST(three_lane_path_matches_the_definition) {
  static unsigned char buf[3 * 4096 * 3 + 64];
  unsigned seed = 99;
  for (size_t i = 0; i < sizeof buf; ++i) {
    seed = seed * 1103515245u + 12345u;
    buf[i] = (unsigned char)(seed >> 16);
  }
  const size_t lengths[] = {3 * 4096 - 1, 3 * 4096, 3 * 4096 + 1, 3 * 4096 + 47, 20000, 36863};
  for (size_t len : lengths)
    for (size_t off = 0; off < 3; ++off) {
      CHECK_EQ(crc32_register(0, buf + off, len), bitwise_register(0, buf + off, len));
      CHECK_EQ(crc32_register(0x5A5A5A5Au, buf + off, len),
               bitwise_register(0x5A5A5A5Au, buf + off, len));
    }
}

TEST_MAIN()
