// What the REST service stand-in keeps: the PoE power of the switch's 52
// ports, the resets under way, its log (the newest kLogKeep entries) and the
// reboots asked of it.
#pragma once

// A log entry's text holds at most kLogTextChars characters and its type at
// most kLogKindChars (longer ones are refused, not cut); the buffers hold
// them in UTF-8 (up to 4 bytes each) with the terminating zero.
enum {
  kPortCount = 52,
  kLogKeep = 500,
  kLogTextChars = 255,
  kLogKindChars = 31,
  kLogTextSize = 4 * kLogTextChars + 1,
  kLogKindSize = 4 * kLogKindChars + 1,
  kResetOffMs = 2000  // a reset's power stays off this long
};

struct LogEntry {
  long long time;  // seconds since the epoch, UTC
  long long priority;
  char text[kLogTextSize];  // always terminated
  char kind[kLogKindSize];  // always terminated
};

struct RestState {
  bool port_on[kPortCount + 1];        // [1..52]
  long long reset_on_at[kPortCount + 1];  // monotonic ms when a reset turns the port on again; 0 none
  LogEntry log[kLogKeep];              // a ring: log_first is the oldest
  int log_first;
  int log_count;
  long long reboots;
};

void restStateInit(RestState *state);
void restAddLog(RestState *state, long long priority, const char *text, const char *kind);
// The i-th entry of the log, oldest first (0 <= i < log_count).
const LogEntry *restLogEntry(const RestState *state, int i);

// Starts a reset of port (1..52) at now_ms (monotonic): the power goes off
// at once and comes on again kResetOffMs later, whatever the client does
// meanwhile; both steps are logged. A reset of a port whose reset is under
// way starts its wait again.
void restStartReset(RestState *state, int port, long long now_ms);
// Ends the resets that are due at now_ms; gives the monotonic ms of the
// next one, or -1 when none is under way.
long long restFinishResets(RestState *state, long long now_ms);
