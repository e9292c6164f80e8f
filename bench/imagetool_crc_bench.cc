// CRC throughput: the image checksum over a buffer, several passes; prints
// MB/s (10^6 bytes per second) of the best pass, for the sliced loop and,
// for comparison, the plain byte-at-a-time table loop.
//   imagetool_crc_bench [MiB] [passes]   (bench/imagetool.sh runs it)
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "crc32.h"

static double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static uint32_t bytewise(const unsigned char *p, size_t len) {
  uint32_t reg = 0;
  while (len--) reg = crc32_tab[(reg ^ *p++) & 0xFF] ^ (reg >> 8);
  return reg;
}

int main(int argc, char **argv) {
  size_t mib = argc > 1 ? (size_t)std::atoi(argv[1]) : 30;
  int passes = argc > 2 ? std::atoi(argv[2]) : 5;
  if (mib == 0 || passes <= 0) return 2;
  size_t len = mib << 20;
  unsigned char *buf = static_cast<unsigned char *>(std::malloc(len));
  if (!buf) return 1;
  unsigned seed = 1;
  for (size_t i = 0; i < len; ++i) {
    seed = seed * 1103515245u + 12345u;
    buf[i] = (unsigned char)(seed >> 16);
  }
  for (int sliced = 1; sliced >= 0; --sliced) {
    double best = 1e9;
    uint32_t crc = 0;
    for (int i = 0; i < passes; ++i) {
      double t = now();
      crc ^= sliced ? update_crc32(buf, len) : bytewise(buf, len);
      t = now() - t;
      if (t < best) best = t;
    }
    std::printf("%-22s %zu MiB: best %7.1f ms, %6.0f MB/s (x%08x)\n",
                sliced ? "crc sliced-by-16" : "crc byte at a time", mib, best * 1e3,
                len / best / 1e6, crc);
  }
  std::free(buf);
  return 0;
}
