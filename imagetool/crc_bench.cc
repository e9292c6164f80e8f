// CRC throughput: the image checksum over a buffer, several passes; prints
// MB/s (10^6 bytes per second) of the best pass.
//   imagetool_crc_bench [MiB] [passes]
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "crc32.h"

static double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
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
  double best = 1e9;
  uint32_t crc = 0;
  for (int i = 0; i < passes; ++i) {
    double t = now();
    crc ^= update_crc32(buf, len);
    t = now() - t;
    if (t < best) best = t;
  }
  std::printf("crc32 %zu MiB: best %.1f ms, %.0f MB/s (x%08x)\n", mib, best * 1e3,
              len / best / 1e6, crc);
  std::free(buf);
  return 0;
}
