// The check of an uploaded firmware image before the upgrade script may
// install it: signature, unpacking and verification by the image tool, the
// compatibility script that the image carries, and the minimum version.
#pragma once

// Version of the last image that check_firmware_image unpacked ("1.0.3"),
// at most 15 characters; empty when nothing was checked.
extern char firmware_module_version[16];

// 0 when /tmp/Firmware.img passed (unpacked under /tmp/upgrade for the
// upgrade script) or there was nothing to check; 1 when it is refused.
// /tmp/Firmware.img is consumed either way.
int check_firmware_image();
