// The REST service stand-in's answers, as the switch's service gives them to
// the schedule agent and the management page:
//
//   PATCH /api/ports/poe            [{"portNo": N,"enable": true|false}, ...]
//   POST  /api/system/reboot        {"factoryReset":false}
//   POST  /api/system/settings/log  {"Priority": N,"Log":"...","Type":"PoE"}
//   GET   /api/ports/poe            [{"portNo": 1,"enable": true}, ...]
//   GET   /api/system/settings/log  [{"time": ..., "epoch": .., "Priority": .., "Log": .., "Type": ..}, ...]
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

// Answers request from state (changing it for PATCH and POST). The caller
// frees answer->body.
void restAnswer(RestState *state, const HttpRequest *request, RestAnswer *answer);

// The page for people: port states, reboots asked, the log (newest first).
void restPage(const RestState *state, OutBuffer *out);
