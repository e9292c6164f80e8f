/*
 * Fills, packs and serialises the 64-byte image header. The setters write into the shared record
 * _core_header in host order, while imagehdr_store and imagehdr_load translate between a record
 * and its big-endian bytes. The module field is built in call order: set_version starts it afresh,
 * set_controller_version extends the text, and set_modulename puts the packed name behind the
 * text's NUL. Each of the last two finds its place by measuring the current text, so extending the
 * text after packing erases the packed name.
 */
#include "image_header.h"

#include <cstring>

#include "number_text.h"

imagehdr _core_header;
uint32_t gu4magic_num = 0x09600001u;

const char zt_md_table[65] = {
    '\0',
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
    'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F',
    'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-',
};
static_assert(sizeof zt_md_table == 65, "NUL and 64 characters");

// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t load_be32(const unsigned char *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void store_be32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

void imagehdr_store(const imagehdr *h, unsigned char out[IMAGE_HEADER_SIZE]) {
  store_be32(out + 0, h->magic_num);
  store_be32(out + 4, h->header_crc);
  store_be32(out + 8, h->date);
  store_be32(out + 12, h->size);
  std::memcpy(out + 16, h->company, 8);
  store_be32(out + 24, h->data_crc);
  std::memcpy(out + 28, h->version, 4);
  std::memcpy(out + 32, h->module, MODULE_FIELD);
}

void imagehdr_load(const unsigned char in[IMAGE_HEADER_SIZE], imagehdr *h) {
  h->magic_num = load_be32(in + 0);
  h->header_crc = load_be32(in + 4);
  h->date = load_be32(in + 8);
  h->size = load_be32(in + 12);
  std::memcpy(h->company, in + 16, 8);
  h->data_crc = load_be32(in + 24);
  std::memcpy(h->version, in + 28, 4);
  std::memcpy(h->module, in + 32, MODULE_FIELD);
}

// Copies the configured number as it is now; a later change of gu4magic_num needs another call.
imagehdr *set_header_magic_num() {
  _core_header.magic_num = gu4magic_num;
  return &_core_header;
}

int set_header_version(const unsigned char version[4]) {
  std::memcpy(_core_header.version, version, 4);
  return 0;
}

int set_company(const char *company) {
  size_t len = std::strlen(company);
  if (len > COMPANY_MAX) return SETTER_EINVAL;
  // Clearing all 8 bytes keeps the tail of a longer earlier name out of the stored header and its
  // checksum.
  std::memset(_core_header.company, 0, sizeof _core_header.company);
  std::memcpy(_core_header.company, company, len);
  return 0;
}

// The module text starts at the front of the field; every byte behind the
// texts stays 0, so a fresh module text also drops an earlier packed name.
int set_version(const char *version_text) {
  static const char prefix[] = "IMG-";
  size_t len = std::strlen(version_text);
  if (sizeof prefix - 1 + len + 1 > MODULE_FIELD) return SETTER_EINVAL;
  std::memset(_core_header.module, 0, MODULE_FIELD);
  std::memcpy(_core_header.module, prefix, sizeof prefix - 1);
  std::memcpy(_core_header.module + sizeof prefix - 1, version_text, len);
  return 0;
}

static size_t module_text_length() {
  // The limit of 31 keeps the result inside the field even when the field holds no NUL.
  return strnlen(_core_header.module, MODULE_FIELD - 1);
}

int set_controller_version(const char *text) {
  size_t have = module_text_length();
  size_t len = std::strlen(text);
  // Counts the old text, the dash, the new text and a NUL: "IMG-1.0.3" plus "2" needs 9 + 1 + 1 +
  // 1 = 12 of 32 bytes.
  if (have + 1 + len + 1 > MODULE_FIELD) return SETTER_EINVAL;
  char *m = _core_header.module;
  m[have] = '-';
  std::memcpy(m + have + 1, text, len);
  std::memset(m + have + 1 + len, 0, MODULE_FIELD - (have + 1 + len));
  return 0;
}

// Gives 1 to 64 for a table character, 0 for NUL and -1 for others, so set_modulename can refuse
// whatever is not positive.
static int md_code(char c) {
  if (c == '\0') return 0;
  const char *hit = static_cast<const char *>(std::memchr(zt_md_table + 1, c, 64));
  return hit ? (int)(hit - zt_md_table) : -1;
}

const unsigned char *encode(const char *group) {
  static unsigned char packed[3];
  int b[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && group[i]; ++i) {
    int code = md_code(group[i]);
    b[i] = code < 0 ? 0 : code;
  }
  // Codes 23, 24, 25, 26 ("wxyz") give 92 | 1 = 93, then 390 & 0xFF = 134, then 64 | 26 = 90.
  packed[0] = (unsigned char)(((b[0] << 2) | (b[1] >> 4)) & 0xFF);
  packed[1] = (unsigned char)(((b[1] << 4) | (b[2] >> 2)) & 0xFF);
  packed[2] = (unsigned char)((((b[2] << 6) & 0xC0) | b[3]) & 0xFF);
  return packed;
}

// Refuses, before packing, a name that is empty, longer than 17 characters
// or holds a character outside zt_md_table. The packed name is at most 15
// bytes: the first code, then up to 3 bytes for each group of four, each
// group cut at its first zero byte.
int set_modulename(const char *name) {
  size_t len = std::strlen(name);
  if (len == 0 || len > MODULE_NAME_MAX) return SETTER_EINVAL;
  for (size_t i = 0; i < len; ++i)
    if (md_code(name[i]) <= 0) return SETTER_EINVAL;

  // The longest name uses 1 + 4 * 3 = 13 of these bytes.
  unsigned char work[16] = {0};
  size_t used = 0;
  work[used++] = (unsigned char)md_code(name[0]);
  for (size_t at = 1; at < len; at += 4) {
    char group[5] = {0};
    for (size_t i = 0; i < 4 && at + i < len; ++i) group[i] = name[at + i];
    const unsigned char *packed = encode(group);
    // A zero byte would end the stored name early for readers that stop at NUL. The bytes are
    // copied out before the next encode call overwrites them.
    for (int i = 0; i < 3 && packed[i] != 0; ++i) work[used++] = packed[i];
  }

  size_t have = module_text_length();
  if (have + 1 + used + 1 > MODULE_FIELD) return SETTER_EINVAL;
  char *m = _core_header.module;
  // Writing starts one past the text, leaving its NUL as the separator.
  std::memcpy(m + have + 1, work, used);
  std::memset(m + have + 1 + used, 0, MODULE_FIELD - (have + 1 + used));
  return 0;
}

int set_header_date(const uint32_t *date) {
  _core_header.date = *date;
  return 0;
}

void imagehdr_clear() { _core_header.magic_num = 0; }

void strtodec(char *text, unsigned char dst[4], const char *delims) {
  char *save = nullptr;
  int i = 0;
  // Adjacent delimiters count as one, so an empty field moves later numbers forward: "1..7" fills
  // dst[0] and dst[1].
  for (char *tok = strtok_r(text, delims, &save); tok && i < 4;
       tok = strtok_r(nullptr, delims, &save))
    dst[i++] = (unsigned char)(strtoul32(tok, 10) & 0xFF);
}
