// Asking the upgrade script to undo its preparations.
#pragma once

#define ENV_INFO_PATH "/tmp/Env_Info.txt"
#define UPGRADE_RECOVER_COMMAND "zt_firmware_upgrade.sh recover &"

// For the series that need it (name starting with "HDQ", "KORVAN" or
// "ZEP-RTL83xx-FIT" in the env info file) runs the recover command in the
// background; nothing for any other series.
void request_upgrade_recover();

// Reads the value of key from the env info file ("%*[^:]:%s" of the last
// line containing key, lines of at most line_max characters) into value of
// value_size bytes; value is "" when the file or the key is missing.
// 0 when the file could be opened, else -1.
int read_env_info_value(const char *key, char *value, int value_size, int line_max);
