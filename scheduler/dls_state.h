// The daylight-saving state recorded in /tmp/app/dlsConf when the cron table
// was last written: 8 bytes of text ("on" or "off", zero-padded), then the
// offset in force in minutes east of UTC (32-bit, the machine's byte order).
#pragma once
#include <stdint.h>

enum { DLS_STATE_SIZE = 12 };

struct DlsState {
  char dls_state[8];
  int32_t dls_offset;
};

// Reads the record; an absent file or less than 12 bytes gives all zeros
// (0). -1, with all zeros, when something other than a regular file stands
// at path or reading it failed.
int readDlsState(const char *path, DlsState *state);

// Creates or truncates path with the record; 0 on success, -1 when the file
// cannot be created or written, or is not a regular file.
int writeDlsState(const char *path, bool on, int32_t offset);

// Whether the recorded state is exactly the text given ("on" or "off").
bool dlsStateIs(const DlsState *state, const char *text);
