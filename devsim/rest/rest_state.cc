#include "rest_state.h"

#include <stdio.h>
#include <time.h>

void restStateInit(RestState *state) {
  for (int n = 0; n <= kPortCount; n++) state->port_on[n] = true;
  state->log_first = 0;
  state->log_count = 0;
  state->reboots = 0;
}

void restAddLog(RestState *state, long long priority, const char *text, const char *kind) {
  int slot = (state->log_first + state->log_count) % kLogKeep;
  if (state->log_count == kLogKeep) {
    state->log_first = (state->log_first + 1) % kLogKeep;
  } else {
    state->log_count++;
  }
  LogEntry *e = &state->log[slot];
  e->time = (long long)time(nullptr);
  e->priority = priority;
  snprintf(e->text, sizeof e->text, "%s", text);
  snprintf(e->kind, sizeof e->kind, "%s", kind);
}

const LogEntry *restLogEntry(const RestState *state, int i) {
  return &state->log[(state->log_first + i) % kLogKeep];
}
