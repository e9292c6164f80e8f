/*
 * Answers one parsed request from the shared RestState and fills a RestAnswer. restAnswer sets
 * defaults, hands a GET to answerGet, which only reads the state, and parses the body of a PATCH
 * or POST before patchPorts, postReboot or postLog looks at it. Each of these three checks all the
 * members it needs before its first change, so a refused request leaves the state as it was.
 * Saving the state, sending the answer and acting on reboot are left to the caller.
 */
#include "rest_routes.h"

#include <string.h>
#include <time.h>

#include "json_value.h"

namespace {

enum { kAnswerCap = 1 << 20 };

void setJson(RestAnswer *answer, int status, const char *json) {
  answer->status = status;
  outText(&answer->body, json);
}

void portsJson(const RestState *state, OutBuffer *out) {
  outText(out, "[");
  for (int n = 1; n <= kPortCount; n++) {
    outFormat(out, "%s{\"portNo\": %d, \"enable\": %s}", n > 1 ? ", " : "", n,
              state->port_on[n] ? "true" : "false");
  }
  outText(out, "]");
}

void logTime(long long t, char *out, size_t size) {
  time_t tt = (time_t)t;
  tm parts;
  // A time that cannot be converted or does not fit gives an empty string, so the JSON around it
  // stays well formed.
  if (!gmtime_r(&tt, &parts) || !strftime(out, size, "%Y-%m-%d %H:%M:%S UTC", &parts)) out[0] = '\0';
}

void logJson(const RestState *state, OutBuffer *out) {
  outText(out, "[");
  for (int i = 0; i < state->log_count; i++) {
    const LogEntry *e = restLogEntry(state, i);
    char when[64];
    logTime(e->time, when, sizeof when);
    outFormat(out, "%s{\"time\": \"%s\", \"epoch\": %lld, \"Priority\": %lld, \"Log\": ", i ? ", " : "", when,
              e->time, e->priority);
    outJsonText(out, e->text, strlen(e->text));
    outText(out, ", \"Type\": ");
    outJsonText(out, e->kind, strlen(e->kind));
    outText(out, "}");
  }
  outText(out, "]");
}

// A negative node stands for a missing member, so these three tests refuse it before nodes is
// indexed.
bool isInt(const JsonDoc *doc, int node) { return node >= 0 && doc->nodes[node].kind == JSON_INT; }
bool isBool(const JsonDoc *doc, int node) { return node >= 0 && doc->nodes[node].kind == JSON_BOOL; }
bool isText(const JsonDoc *doc, int node) { return node >= 0 && doc->nodes[node].kind == JSON_STRING; }

// A list of {portNo 1..52, enable}: checked whole before anything changes.
bool validPortList(const JsonDoc *doc) {
  if (doc->nodes[0].kind != JSON_ARRAY) return false;
  // An empty list passes and changes nothing, which answers with ports 0. The range is tested on
  // the full integer, before patchPorts narrows it to int and uses it as an index.
  for (int i = doc->nodes[0].first_child; i >= 0; i = doc->nodes[i].next) {
    int n = jsonMember(doc, i, "portNo");
    if (!isInt(doc, n) || doc->nodes[n].integer < 1 || doc->nodes[n].integer > kPortCount) return false;
    if (!isBool(doc, jsonMember(doc, i, "enable"))) return false;
  }
  return true;
}

void patchPorts(RestState *state, const JsonDoc *doc, RestAnswer *answer) {
  if (!validPortList(doc)) return setJson(answer, 400, "{\"error\": \"expected a list of {portNo, enable}\"}");
  int count = 0;
  // Entries apply in order and count is of entries, not of different ports: port 3 on, then port 3
  // off, leaves it off and answers 2.
  for (int i = doc->nodes[0].first_child; i >= 0; i = doc->nodes[i].next, count++) {
    int n = (int)doc->nodes[jsonMember(doc, i, "portNo")].integer;
    state->port_on[n] = doc->nodes[jsonMember(doc, i, "enable")].flag;
  }
  answer->status = 200;
  outFormat(&answer->body, "{\"result\": \"ok\", \"ports\": %d}", count);
}

void postReboot(RestState *state, const JsonDoc *doc, RestAnswer *answer) {
  int reset = jsonMember(doc, 0, "factoryReset");
  if (!isBool(doc, reset)) return setJson(answer, 400, "{\"error\": \"expected {factoryReset}\"}");
  state->reboots++;
  restAddLog(state, 2, doc->nodes[reset].flag ? "Reboot requested (factory reset: true)"
                                              : "Reboot requested (factory reset: false)",
             "System");
  answer->reboot = true;
  setJson(answer, 200, "{\"result\": \"ok\"}");
}

void postLog(RestState *state, const JsonDoc *doc, RestAnswer *answer) {
  int priority = jsonMember(doc, 0, "Priority");
  int text = jsonMember(doc, 0, "Log");
  int kind = jsonMember(doc, 0, "Type");
  if (!isInt(doc, priority) || !isText(doc, text) || !isText(doc, kind))
    return setJson(answer, 400, "{\"error\": \"expected {Priority, Log, Type}\"}");
  // A string node's text is an offset into doc->text, not a pointer.
  restAddLog(state, doc->nodes[priority].integer, doc->text + doc->nodes[text].text,
             doc->text + doc->nodes[kind].text);
  setJson(answer, 200, "{\"result\": \"ok\"}");
}

void answerGet(const RestState *state, const char *path, RestAnswer *answer) {
  answer->status = 200;
  if (strcmp(path, "/") == 0) {
    answer->content_type = "text/html; charset=utf-8";
    restPage(state, &answer->body);
  } else if (strcmp(path, "/api/ports/poe") == 0) {
    portsJson(state, &answer->body);
  } else if (strcmp(path, "/api/system/settings/log") == 0) {
    logJson(state, &answer->body);
  } else {
    setJson(answer, 404, "{\"error\": \"no such resource\"}");
  }
}

}  // namespace

void restAnswer(RestState *state, const HttpRequest *request, RestAnswer *answer) {
  answer->status = 500;
  answer->content_type = "application/json";
  // Set up before any return, as the caller frees the body whatever the status.
  outInit(&answer->body, kAnswerCap);
  answer->recorded = false;
  answer->reboot = false;
  const char *path = request->path;
  if (strcmp(request->method, "GET") == 0) return answerGet(state, path, answer);

  bool patch = strcmp(request->method, "PATCH") == 0;
  if (!patch && strcmp(request->method, "POST") != 0)
    return setJson(answer, 405, "{\"error\": \"method not allowed\"}");
  // Set ahead of the path and body checks, so a PATCH or POST refused with 404 or 400 is recorded
  // too; a 405 is not.
  answer->recorded = true;
  if (patch && strcmp(path, "/api/ports/poe") != 0) return setJson(answer, 404, "{\"error\": \"no such resource\"}");
  static JsonDoc doc;  // large; one request at a time
  // POST paths are compared only after this, so an unknown one with a broken body gets 400, while
  // a PATCH to a wrong path gets 404 whatever its body.
  if (!jsonParse(request->body, request->body_size, &doc))
    return setJson(answer, 400, "{\"error\": \"body is not JSON\"}");
  if (patch) return patchPorts(state, &doc, answer);
  if (strcmp(path, "/api/system/reboot") == 0) return postReboot(state, &doc, answer);
  if (strcmp(path, "/api/system/settings/log") == 0) return postLog(state, &doc, answer);
  setJson(answer, 404, "{\"error\": \"no such resource\"}");
}
