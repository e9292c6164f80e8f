#include "upload/upgrade_recover.h"

#include "request/ascii_text.h"
#include "upload/env_info.h"
#include "upload/quiet_command.h"
#include "upload/shell_commands.h"

enum { RECOVER_LINE_MAX = 127, SERIES_NAME_SIZE = 36 };

// The command's output is never read; it runs with /dev/null as its
// standard streams.
void request_upgrade_recover() {
  char series[SERIES_NAME_SIZE];
  read_env_info_value("SERIES_NAME", series, sizeof series, RECOVER_LINE_MAX);
  if (text_has_prefix(series, "HDQ") || text_has_prefix(series, "KORVAN") ||
      text_has_prefix(series, "ZEP-RTL83xx-FIT"))
    run_quiet_command(UPGRADE_RECOVER_COMMAND);
}
