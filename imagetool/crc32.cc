#include "crc32.h"

uint32_t crc32_tab[256];

namespace {

// Slicing-by-16: slice[k][b] is the register after byte b followed by k zero
// bytes, so sixteen table loads advance the register by sixteen bytes. The
// input words are assembled byte by byte in little-endian order, which keeps
// the result the same as the byte-at-a-time loop on either byte order. The
// tables live in .bss and are computed once, so they cost no file size.
uint32_t slice[16][256];
bool tables_ready = false;

void build_tables() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc32_tab[i] = c;
    slice[0][i] = c;
  }
  for (int k = 1; k < 16; ++k)
    for (int i = 0; i < 256; ++i)
      slice[k][i] = (slice[k - 1][i] >> 8) ^ crc32_tab[slice[k - 1][i] & 0xFF];
  tables_ready = true;
}

inline uint32_t load_le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

uint32_t crc32_register(uint32_t reg, const unsigned char *buf, size_t len) {
  if (!tables_ready) build_tables();
  const unsigned char *p = buf;
  while (len >= 16) {
    uint32_t a = load_le32(p) ^ reg;
    uint32_t b = load_le32(p + 4);
    uint32_t c = load_le32(p + 8);
    uint32_t d = load_le32(p + 12);
    reg = slice[15][a & 0xFF] ^ slice[14][(a >> 8) & 0xFF] ^
          slice[13][(a >> 16) & 0xFF] ^ slice[12][a >> 24] ^
          slice[11][b & 0xFF] ^ slice[10][(b >> 8) & 0xFF] ^
          slice[9][(b >> 16) & 0xFF] ^ slice[8][b >> 24] ^
          slice[7][c & 0xFF] ^ slice[6][(c >> 8) & 0xFF] ^
          slice[5][(c >> 16) & 0xFF] ^ slice[4][c >> 24] ^
          slice[3][d & 0xFF] ^ slice[2][(d >> 8) & 0xFF] ^
          slice[1][(d >> 16) & 0xFF] ^ slice[0][d >> 24];
    p += 16;
    len -= 16;
  }
  while (len--) reg = crc32_tab[(reg ^ *p++) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t crc32(uint32_t crc, const unsigned char *buf, size_t len) {
  return ~crc32_register(~crc, buf, len);
}

uint32_t update_crc32(const unsigned char *buf, size_t len) {
  return crc32_register(0, buf, len);
}
