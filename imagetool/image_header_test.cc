#include "image_header.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "captured_output.h"
#include "crc32.h"
#include "number_text.h"
#include "testlib.h"

namespace {
void reset_header() { std::memset(&_core_header, 0, sizeof _core_header); }

// The packed name stored behind the module text, and its length.
const unsigned char *packed_name(size_t *len) {
  size_t text = strnlen(_core_header.module, MODULE_FIELD - 1);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(_core_header.module) + text + 1;
  *len = strnlen(reinterpret_cast<const char *>(p), MODULE_FIELD - text - 1);
  return p;
}
}  // namespace

TEST(table_holds_each_character_once) {
  CHECK_EQ(zt_md_table[0], '\0');
  CHECK_EQ(zt_md_table[1], 'a');
  CHECK_EQ(zt_md_table[27], 'A');
  CHECK_EQ(zt_md_table[53], '0');
  CHECK_EQ(zt_md_table[63], '+');
  CHECK_EQ(zt_md_table[64], '-');
  for (int i = 1; i <= 64; ++i)
    CHECK(std::memchr(zt_md_table + 1, zt_md_table[i], 64) == zt_md_table + i);
}

TEST(company_fits_in_seven_characters) {
  reset_header();
  CHECK_EQ(set_company("Velmar7"), 0);
  CHECK(std::memcmp(_core_header.company, "Velmar7\0", 8) == 0);
  CHECK_EQ(set_company("Velmar78"), SETTER_EINVAL);
  CHECK(std::memcmp(_core_header.company, "Velmar7\0", 8) == 0);
  CHECK_EQ(set_company("ab"), 0);
  CHECK(std::memcmp(_core_header.company, "ab\0\0\0\0\0\0", 8) == 0);
}

TEST(module_text_and_its_fit_rule) {
  reset_header();
  CHECK_EQ(set_version("1.0.3"), 0);
  CHECK_EQ(set_controller_version("2"), 0);
  CHECK_STREQ(_core_header.module, "IMG-1.0.3-2");
  // 4 + 27 characters and the NUL fill the field; one more is refused.
  CHECK_EQ(set_version("123456789012345678901234567"), 0);
  CHECK_EQ(set_version("1234567890123456789012345678"), SETTER_EINVAL);
  CHECK_EQ(std::strlen(_core_header.module), 31u);
  CHECK_EQ(set_controller_version("x"), SETTER_EINVAL);
  CHECK_EQ(set_modulename("a"), SETTER_EINVAL);  // no room behind 31 characters
  CHECK_EQ(std::strlen(_core_header.module), 31u);
}

TEST(module_name_packing) {
  reset_header();
  set_version("1");
  size_t len;
  CHECK_EQ(set_modulename("a"), 0);
  const unsigned char *p = packed_name(&len);
  CHECK_EQ(len, 1u);
  CHECK_EQ(p[0], 1);
  // b c d e = codes 2 3 4 5: (2<<2|3>>4, 3<<4|4>>2, 4<<6&0xC0|5).
  CHECK_EQ(set_modulename("abcde"), 0);
  p = packed_name(&len);
  CHECK_EQ(len, 4u);
  CHECK_EQ(p[0], 1);
  CHECK_EQ(p[1], 8);
  CHECK_EQ(p[2], 49);
  CHECK_EQ(p[3], 5);
  // A group with only "a" packs to 4, 0, 0: the zero byte ends the group.
  CHECK_EQ(set_modulename("xa"), 0);
  p = packed_name(&len);
  CHECK_EQ(len, 2u);
  CHECK_EQ(p[0], 24);
  CHECK_EQ(p[1], 4);
  // "-" is code 64: its seventh bit falls off (64<<2 & 0xFF == 0), so the
  // group's first byte is 0 and the whole group is dropped.
  CHECK_EQ(set_modulename("a-abc"), 0);
  p = packed_name(&len);
  CHECK_EQ(len, 1u);
  CHECK_EQ(set_modulename("abcdefghijklmnopq"), 0);  // 17: the first and four groups
  packed_name(&len);
  CHECK_EQ(len, 13u);
  CHECK(_core_header.module[6 + len] == '\0');
}

TEST(module_name_refusals_leave_the_header_alone) {
  reset_header();
  set_version("1");
  set_modulename("abc");
  imagehdr before = _core_header;
  const char *bad[] = {"", "abcdefghijklmnopqr", "a_b", "ab c", "é", "a.b"};
  for (const char *name : bad) {
    CHECK_EQ(set_modulename(name), SETTER_EINVAL);
    CHECK(std::memcmp(&before, &_core_header, sizeof before) == 0);
  }
}

TEST(version_text_to_bytes) {
  struct { const char *text; unsigned char want[4]; } cases[] = {
      {"1.2", {1, 2, 0, 0}},
      {"1.2.3", {1, 2, 3, 0}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"300.1", {44, 1, 0, 0}},
      {"1..7", {1, 7, 0, 0}},
      {"x.9", {0, 9, 0, 0}},
  };
  for (auto &c : cases) {
    char text[32];
    std::strcpy(text, c.text);
    unsigned char v[4] = {0, 0, 0, 0};
    strtodec(text, v, ".");
    CHECK(std::memcmp(v, c.want, 4) == 0);
  }
}

TEST(numbers_as_the_32_bit_library_reads_them) {
  CHECK_EQ(strtoul32("0x09600001", 16), 0x09600001u);
  CHECK_EQ(strtoul32("9600002", 16), 0x09600002u);
  CHECK_EQ(strtoul32("zz", 16), 0u);
  CHECK_EQ(strtoul32("", 16), 0u);
  CHECK_EQ(strtoul32("123456789", 16), 0xFFFFFFFFu);
  CHECK_EQ(strtoul32("-1", 16), 0xFFFFFFFFu);
  CHECK_EQ(strtoul32("-2", 10), 0xFFFFFFFEu);
  CHECK_EQ(strtoul32("4294967296", 10), 0xFFFFFFFFu);
  CHECK_EQ(strtoul32("12abc", 10), 12u);
}

TEST(stored_header_is_big_endian_and_its_crc_covers_every_byte) {
  reset_header();
  _core_header.magic_num = 0x09600001u;
  _core_header.size = 0x01020304u;
  _core_header.data_crc = 0xA1B2C3D4u;
  set_version("1.2.3");
  unsigned char b[IMAGE_HEADER_SIZE];
  imagehdr_store(&_core_header, b);
  CHECK_EQ(b[0], 0x09);
  CHECK_EQ(b[3], 0x01);
  CHECK_EQ(b[12], 0x01);
  CHECK_EQ(b[15], 0x04);
  CHECK_EQ(b[24], 0xA1);
  uint32_t crc = update_crc32(b, sizeof b);
  store_be32(b + 4, crc);
  imagehdr back;
  imagehdr_load(b, &back);
  CHECK_EQ(back.header_crc, crc);
  CHECK_EQ(back.size, 0x01020304u);
  for (int i = 0; i < IMAGE_HEADER_SIZE; ++i) {
    if (i >= 4 && i < 8) continue;
    unsigned char c[IMAGE_HEADER_SIZE];
    std::memcpy(c, b, sizeof c);
    std::memset(c + 4, 0, 4);
    c[i] ^= 0x01;
    CHECK(update_crc32(c, sizeof c) != crc);
  }
}

TEST(date_zero_is_the_start_of_1970) {
  setenv("TZ", "UTC", 1);
  tzset();
  char date[48];
  format_header_date(0, date, sizeof date);
  CHECK_STREQ(date, "1970/1/1 00:00");
  format_header_date(0xFFFFFFFFu, date, sizeof date);
  CHECK_STREQ(date, "2106/2/7 06:28");
}

// The text fields of a header read from a file need not end in a NUL: the
// print stops at each field's end, never at the bytes behind it.
TEST(header_print_stays_inside_full_fields) {
  setenv("TZ", "UTC", 1);
  tzset();
  imagehdr h;
  std::memset(&h, 0, sizeof h);
  h.magic_num = 0x9600001;
  h.size = 5;
  std::memcpy(h.company, "Velmar78", 8);
  h.data_crc = 0x41424344;  // letters right behind company, which a print past it would show
  h.version[0] = 1;
  h.version[2] = 3;
  std::memset(h.module, 'm', MODULE_FIELD);
  const std::string head =
      "magic number: 0x9600001\nheader crc: 0x0\ndate: 1970/1/1 00:00\nfilesize: 5\n"
      "company: Velmar7\nData crc: 0x41424344\nversion: 1.00.03\n";
  std::string full = testlib::captured_fd(STDOUT_FILENO, [&] { print_image_header(&h); });
  CHECK_TEXT(full, head + "Module: " + std::string(32, 'm') + "\nModel: \n");
  // A module text of 30 characters, its NUL, and a packed name up to the end.
  std::memcpy(h.module + 30, "\0n", 2);
  std::string named = testlib::captured_fd(STDOUT_FILENO, [&] { print_image_header(&h); });
  CHECK_TEXT(named, head + "Module: " + std::string(30, 'm') + "\nModel: n\n");
}

TEST_MAIN()
