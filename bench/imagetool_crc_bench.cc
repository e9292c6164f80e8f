// CRC throughput: the image checksum over a buffer, several passes; prints
// MB/s (10^6 bytes per second) of the best pass, for the sliced loop and,
// for comparison, the plain byte-at-a-time table loop. Given a file, it
// also maps the file as the tool does (whole, read-only, populated) and
// times the first pass over the fresh mapping against a second one: the
// difference is what touching each mapped page for the first time costs on
// this machine, which a copy inside the kernel (cp) never pays.
//   imagetool_crc_bench [MiB] [passes] [file]   (bench/imagetool.sh runs it)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crc32.h"

static double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static double cpu_now() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The first and a second pass over a fresh mapping of `path`, in CPU time.
static int mapping_passes(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) return 1;
  size_t len = (size_t)st.st_size;
  double t0 = cpu_now();
  void *p = mmap(nullptr, len, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return 1;
  const unsigned char *bytes = static_cast<const unsigned char *>(p);
  double t1 = cpu_now();
  uint32_t crc = update_crc32(bytes, len);
  double t2 = cpu_now();
  uint32_t again = update_crc32(bytes, len);
  double t3 = cpu_now();
  munmap(p, len);
  if (again != crc) return 1;
  std::printf("%-22s %zu MiB: map %5.1f ms, first pass %6.1f ms, second pass %6.1f ms (cpu; x%08x)\n",
              "crc over a new mapping", len >> 20, (t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3,
              crc);
  return 0;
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
  return argc > 3 ? mapping_passes(argv[3]) : 0;
}
