#include "crc32.h"

uint32_t crc32_tab[256];

namespace {

// Slicing-by-16: slice[k][b] is the register after byte b followed by k zero
// bytes, so sixteen table loads advance the register by sixteen bytes. The
// input words are assembled byte by byte in little-endian order, which keeps
// the result the same as the byte-at-a-time loop on either byte order. The
// tables live in .bss and are computed once, so they cost no file size.
uint32_t slice[16][256];
// x2n[k] is x^(2^k) modulo the polynomial, for moving a register past runs
// of zero bytes when independent lanes are joined.
uint32_t x2n[32];
bool tables_ready = false;

const uint32_t kPoly = 0xEDB88320u;

// Product of two polynomials modulo the CRC polynomial, in the reflected
// form where bit 31 holds x^0.
uint32_t multmodp(uint32_t a, uint32_t b) {
  uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
  }
  return p;
}

// x^(8 * n) modulo the polynomial: multiplying a register by it is the same
// as feeding it n zero bytes.
uint32_t zero_bytes_operator(size_t n) {
  uint32_t p = 1u << 31;
  for (unsigned k = 3; n; n >>= 1, ++k)
    if (n & 1) p = multmodp(x2n[k & 31], p);
  return p;
}

void build_tables() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? kPoly ^ (c >> 1) : c >> 1;
    crc32_tab[i] = c;
    slice[0][i] = c;
  }
  for (int k = 1; k < 16; ++k)
    for (int i = 0; i < 256; ++i)
      slice[k][i] = (slice[k - 1][i] >> 8) ^ crc32_tab[slice[k - 1][i] & 0xFF];
  uint32_t p = 1u << 30;  // x^1
  for (int k = 0; k < 32; ++k) {
    x2n[k] = p;
    p = multmodp(p, p);
  }
  tables_ready = true;
}

inline uint32_t load_le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Inlined so that the three lanes' instructions interleave.
__attribute__((always_inline)) inline uint32_t step16(uint32_t reg, const unsigned char *p) {
  uint32_t a = load_le32(p) ^ reg;
  uint32_t b = load_le32(p + 4);
  uint32_t c = load_le32(p + 8);
  uint32_t d = load_le32(p + 12);
  return slice[15][a & 0xFF] ^ slice[14][(a >> 8) & 0xFF] ^ slice[13][(a >> 16) & 0xFF] ^
         slice[12][a >> 24] ^ slice[11][b & 0xFF] ^ slice[10][(b >> 8) & 0xFF] ^
         slice[9][(b >> 16) & 0xFF] ^ slice[8][b >> 24] ^ slice[7][c & 0xFF] ^
         slice[6][(c >> 8) & 0xFF] ^ slice[5][(c >> 16) & 0xFF] ^ slice[4][c >> 24] ^
         slice[3][d & 0xFF] ^ slice[2][(d >> 8) & 0xFF] ^ slice[1][(d >> 16) & 0xFF] ^
         slice[0][d >> 24];
}

// Long buffers run as three lanes side by side: three independent chains
// keep the processor's load units busy where one chain waits on the last
// lookup. The lanes are joined afterwards, the register of each earlier
// lane moved past the bytes of the next one.
const size_t kLaneMin = 4096;

}  // namespace

uint32_t crc32_register(uint32_t reg, const unsigned char *buf, size_t len) {
  if (!tables_ready) build_tables();
  const unsigned char *p = buf;
  if (len >= 3 * kLaneMin) {
    size_t lane = (len / 3) & ~(size_t)15;
    const unsigned char *p1 = p + lane, *p2 = p + 2 * lane;
    uint32_t r0 = reg, r1 = 0, r2 = 0;
    for (size_t n = lane / 16; n; --n) {
      r0 = step16(r0, p);
      r1 = step16(r1, p1);
      r2 = step16(r2, p2);
      p += 16;
      p1 += 16;
      p2 += 16;
    }
    uint32_t shift = zero_bytes_operator(lane);
    reg = multmodp(shift, multmodp(shift, r0) ^ r1) ^ r2;
    p = p2;
    len -= 3 * lane;
  }
  for (; len >= 16; len -= 16, p += 16) reg = step16(reg, p);
  while (len--) reg = crc32_tab[(reg ^ *p++) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t crc32(uint32_t crc, const unsigned char *buf, size_t len) {
  return ~crc32_register(~crc, buf, len);
}

uint32_t update_crc32(const unsigned char *buf, size_t len) {
  return crc32_register(0, buf, len);
}
