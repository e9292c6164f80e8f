// Copying a text into a fixed buffer, whole or not at all.
#pragma once
#include <cstddef>

// Copies `src` into `dst` of `cap` bytes. Returns false, with `dst` left as
// it was, when the text and its NUL do not fit.
bool copy_text(char *dst, size_t cap, const char *src);
