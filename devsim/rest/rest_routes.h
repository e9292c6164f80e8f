// The REST service stand-in's answers, as the switch's service gives them to
// the schedule agent and the management page:
//
//   PATCH /api/ports/poe            [{"portNo": N,"enable": true|false}, ...]
//   POST  /api/ports/poe/reset      {"port": N}: off now, on again 2 s later
//   POST  /api/system/reboot        {"factoryReset":false}
//   POST  /api/system/settings/log  {"Priority": N,"Log":"...","Type":"PoE"}
//   GET   /api/ports/poe            [{"portNo": 1,"enable": true}, ...]
//   GET   /api/system/settings/log  [{"time": .., "epoch": .., "Priority": .., "Log": .., "Type": ..}, ...]
//   GET   /                         a page for people
//
// A body is read as JSON whatever its content type says (curl -d sends a
// form post), as the switch's service does.
#pragma once

#include "http_request.h"
#include "out_buffer.h"
#include "rest_state.h"

struct RestAnswer {
  int status;
  const char *content_type;
  OutBuffer body;
  bool recorded;  // a PATCH or POST: it goes into the request record
  bool reboot;    // a reboot was accepted: the switch goes down after the answer
};

// What an answer is made from besides the request.
struct RestContext {
  RestState *state;
  const char *tmp_dir;  // where the switch's time files are (its /tmp)
  long long now_ms;     // monotonic clock, for the resets
};

// Answers request (changing the state for PATCH and POST). The caller frees
// answer->body.
void restAnswer(const RestContext *context, const HttpRequest *request, RestAnswer *answer);

// The page for people: port states, reboots asked, the log (newest first) in
// the switch's local time (offset_minutes east of UTC).
void restPage(const RestState *state, int offset_minutes, OutBuffer *out);
