// Asking the upgrade script to undo its preparations.
#pragma once

// For the series that need it (name starting with "HDQ", "KORVAN" or
// "ZEP-RTL83xx-FIT" in the env info file) runs the recover command in the
// background; nothing for any other series.
void request_upgrade_recover();
