// The REST service stand-in's state kept in a file, so that the switch's
// platform can carry it across a restart: the ports' PoE power, the reboots
// asked and the log. The file is rewritten whole after every change (a
// temporary file renamed over it: readers see the old or the new state,
// never a mix) and read once at the start.
//
//   rest-state 1
//   ports 1111...      52 digits, port 1 first: 1 powered, 0 off
//   reboots N
//   log TIME PRIORITY KIND TEXT      one line per entry, oldest first; KIND
//                                    and TEXT with %, blanks (KIND only) and
//                                    control bytes written as %XX
#pragma once

#include "rest_state.h"

// Replaces state with the file's content. A missing file, or one that is not
// a regular file of this form, leaves state as it was and returns false.
bool restStateLoad(RestState *state, const char *path);

// Writes state to path (through path.tmp). Returns false when it could not.
bool restStateSave(const RestState *state, const char *path);
