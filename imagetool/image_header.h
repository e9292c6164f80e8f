// The 64-byte image header, the process-wide record the options fill, and
// the operations on it. All 32-bit fields are stored big-endian in a file;
// in the record they are kept in host order.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  IMAGE_HEADER_SIZE = 64,
  COMPANY_MAX = 7,        // characters of `company`
  MODULE_FIELD = 32,      // bytes of `module`: module text, NUL, packed name, NUL
  MODULE_NAME_MAX = 17,   // characters of a module name: the first and four groups
  SETTER_EINVAL = -22,    // result of a setter that refuses its argument
};

struct imagehdr {
  uint32_t magic_num;
  uint32_t header_crc;
  uint32_t date;         // seconds since 1970-01-01 00:00 UTC
  uint32_t size;         // payload bytes behind the header
  char company[8];
  uint32_t data_crc;
  unsigned char version[4];  // major, minor, patch, fourth
  char module[MODULE_FIELD];
};
static_assert(sizeof(imagehdr) == IMAGE_HEADER_SIZE, "the image header is 64 bytes");

extern imagehdr _core_header;
extern uint32_t gu4magic_num;  // configured magic number, -g replaces it

// 65 entries: NUL, then the 64 characters of a module name. Fixed order for
// every tool that makes images for the switch:
//   codes  1-26  a..z
//   codes 27-52  A..Z
//   codes 53-62  0..9
//   code  63     +
//   code  64     -
extern const char zt_md_table[65];

// Serialising: `out` gets the 64 stored bytes (big-endian words); `in` is
// read the same way into a record in host order. No alignment needed.
void imagehdr_store(const imagehdr *h, unsigned char out[IMAGE_HEADER_SIZE]);
void imagehdr_load(const unsigned char in[IMAGE_HEADER_SIZE], imagehdr *h);
uint32_t load_be32(const unsigned char *p);
void store_be32(unsigned char *p, uint32_t v);

// Setters on _core_header: 0, or SETTER_EINVAL with the header unchanged.
imagehdr *set_header_magic_num();
int set_header_version(const unsigned char version[4]);
int set_company(const char *company);
int set_version(const char *version_text);
int set_controller_version(const char *text);
int set_modulename(const char *name);
int set_header_date(const uint32_t *date);
void imagehdr_clear();

// Packs up to four alphabet characters (NUL-terminated) into 3 bytes; the
// result is static and overwritten by the next call.
const unsigned char *encode(const char *group);

// Splits `text` at `delims` as strtok does (delimiters become NUL) and
// stores up to 4 decimal numbers, each cut to 8 bits, into `dst`; bytes
// without a number keep their value.
void strtodec(char *text, unsigned char dst[4], const char *delims);

// The printed form of a header whose words are in host order.
void print_image_header(const imagehdr *h);
void print_image_header_size();

// "year/month/day hh:mm" of `date` in local time, as the printed forms
// show it; `out` holds at least 40 bytes and is always terminated.
void format_header_date(uint32_t date, char *out, size_t cap);
