// What the REST service stand-in keeps: the PoE power of the switch's 52
// ports, its log (the newest kLogKeep entries) and the reboots asked of it.
#pragma once

enum { kPortCount = 52, kLogKeep = 500, kLogTextSize = 256, kLogKindSize = 32 };

struct LogEntry {
  long long time;  // seconds since the epoch, UTC
  long long priority;
  char text[kLogTextSize];  // always terminated; a longer text is cut
  char kind[kLogKindSize];  // always terminated; a longer text is cut
};

struct RestState {
  bool port_on[kPortCount + 1];  // [1..52]
  LogEntry log[kLogKeep];        // a ring: log_first is the oldest
  int log_first;
  int log_count;
  long long reboots;
};

void restStateInit(RestState *state);
void restAddLog(RestState *state, long long priority, const char *text, const char *kind);
// The i-th entry of the log, oldest first (0 <= i < log_count).
const LogEntry *restLogEntry(const RestState *state, int i);
