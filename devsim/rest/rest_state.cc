/*
 * Keeps the ports, their timed resets and a ring-shaped log in a caller-owned RestState.
 * restStartReset only notes a due time; the power returns when restFinishResets is next called at
 * or after it, so that must be called regularly with the same clock.
 */
#include "rest_state.h"

#include <stdio.h>
#include <time.h>

void restStateInit(RestState *state) {
  for (int n = 0; n <= kPortCount; n++) {
    state->port_on[n] = true;
    state->reset_on_at[n] = 0;
  }
  state->log_first = 0;
  state->log_count = 0;
  state->reboots = 0;
}

void restAddLog(RestState *state, long long priority, const char *text, const char *kind) {
  // When full, this is the oldest slot: with log_first 3, (3 + 500) % 500 is 3, which is
  // overwritten while log_first moves to 4.
  int slot = (state->log_first + state->log_count) % kLogKeep;
  if (state->log_count == kLogKeep) {
    state->log_first = (state->log_first + 1) % kLogKeep;
  } else {
    state->log_count++;
  }
  LogEntry *e = &state->log[slot];
  e->time = (long long)time(nullptr);
  e->priority = priority;
  // The routes check the lengths; the bound here only keeps the buffers.
  snprintf(e->text, sizeof e->text, "%s", text);
  snprintf(e->kind, sizeof e->kind, "%s", kind);
}

const LogEntry *restLogEntry(const RestState *state, int i) {
  return &state->log[(state->log_first + i) % kLogKeep];
}

namespace {

void logReset(RestState *state, int port, const char *step) {
  char text[64];
  snprintf(text, sizeof text, "Port %d power reset: %s.", port, step);
  restAddLog(state, 5, text, "PoE");
}

}  // namespace

void restStartReset(RestState *state, int port, long long now_ms) {
  state->port_on[port] = false;
  state->reset_on_at[port] = now_ms + kResetOffMs;
  logReset(state, port, "power off");
}

long long restFinishResets(RestState *state, long long now_ms) {
  long long next = -1;
  for (int n = 1; n <= kPortCount; n++) {
    long long at = state->reset_on_at[n];
    if (at == 0) continue;
    if (at <= now_ms) {
      // Clearing the due time keeps the next call from finishing and logging this reset again.
      state->reset_on_at[n] = 0;
      state->port_on[n] = true;
      logReset(state, n, "power on again");
    } else if (next < 0 || at < next) {
      // With now 5000 and resets due at 4800 and 6500, the first ends and 6500 is returned.
      next = at;
    }
  }
  return next;
}
