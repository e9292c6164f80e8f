// The minimum-version rule: the device may hold a lowest firmware version
// that it accepts, as "major.minor.patch" in /tmp/firmware_restricted.
#pragma once

// 1 when version is lower than the minimum version in /tmp/firmware_restricted,
// else 0 (also when the file is missing or holds no number).
int version_is_restricted(const char *version);

// The same against the restriction file at path (a regular file; anything
// else restricts nothing).
int version_is_restricted_by(const char *version, const char *path);
