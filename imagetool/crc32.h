// The two CRC-32 routines of the image format. Both use the reflected
// polynomial 0xEDB88320 (IEEE 802.3); they differ only in how the register
// starts and ends.
#pragma once
#include <cstddef>
#include <cstdint>

// The 256-entry byte table; filled on the first checksum of the process.
extern uint32_t crc32_tab[256];

// Standard CRC-32: crc32(0, "123456789", 9) == 0xCBF43926. Passing an
// earlier result as `crc` continues that checksum over more bytes.
uint32_t crc32(uint32_t crc, const unsigned char *buf, size_t len);

// The image checksum: the register starts at 0 and is not complemented at
// the end, i.e. ~crc32(0xFFFFFFFF, buf, len). "123456789" gives 0x2DFD2D88.
uint32_t update_crc32(const unsigned char *buf, size_t len);

// The raw register loop both routines share (no complement on either end).
uint32_t crc32_register(uint32_t reg, const unsigned char *buf, size_t len);
