// Operations of the image tool that touch files. Results: see mapped_file.h
// (1 done, -2 an open failed, -5 other failure); the checks give 0 (good)
// or 1 (bad: wrong magic number or checksum, or shorter than a header).
#pragma once
#include <cstddef>

#include "image_header.h"
#include "mapped_file.h"

enum { CHECK_GOOD = 0, CHECK_BAD = 1 };

// Wraps the mapped payload in _core_header and writes the image, named as
// the type, the directory (none: null) and -n say. Returns the name (in
// `s`), or null. An image already under the name is kept; the new one
// appears whole or not at all (see output_file.h).
const char *encapsulate(const mapped_file *payload, const char *dir);

// Magic number against gu4magic_num, then both image checksums.
int check_file_crc32(const char *path);
// The same for a legacy kernel image, with the standard CRC-32.
int check_file_crc32_uboot(const char *path);

// Maps an image for reading its header: like map_input_file with -2 for a
// failed open, and -5 after "%s is shorter than an image header\n" when
// the file cannot hold one, so nothing is read past its end.
int map_image_file(const char *path, mapped_file *m);

// Checks the size, prints the header and writes the payload and
// file_info.txt into `dir` (none: null, then only the print); each replaces
// what stood under its name and appears whole or not at all.
int decapsulate(const char *path, const char *dir);
// Writes file_info.txt into `dir`: seven lines describing `h`. Returns 1,
// -2 when the file cannot be created, or -5 when the path does not fit or a
// write, the close or the rename failed (no file is then left).
int exportinfo(const char *dir, const imagehdr *h);

// Prints the legacy kernel image header of `path`; `dir` is not used.
int decapsulate_uboot(const char *path, const char *dir);

// Appends the image checksum of the whole file to it, big-endian.
int update_file_crc32(const char *path);
