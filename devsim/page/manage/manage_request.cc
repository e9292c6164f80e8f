#include "manage_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "change_log.h"
#include "manage_answer.h"
#include "request/cgi_env.h"
#include "request/form_access.h"
#include "request/form_entries.h"
#include "request/urlencoded.h"
#include "task_fields.h"
#include "task_lookup.h"
#include "tasktimer_run.h"

namespace {

struct task_values {
  char name[TASK_NAME_LIMIT + 2];
  char enable[4];
  char action[4];
  char macs[1024];
  char status[24];
  char mask[24];
  char period[40];
};

int answer(int ok, const char *message, const char *detail = nullptr) {
  write_manage_answer(200, ok, message, detail);
  return 0;
}

int refuse(int status, const char *message) {
  write_manage_answer(status, 0, message, nullptr);
  return 1;
}

// The field's text into buffer; a field that is missing reads as "", one
// too long for the buffer is a problem of its own.
const char *get_field(const char *name, char *buffer, int size, const char *too_long) {
  form_result r = form_get_text(name, buffer, size);
  if (r == FORM_TRUNCATED) return too_long;
  if (r != FORM_OK) buffer[0] = '\0';
  return nullptr;
}

const char *read_name(const char *field, char *buffer, int size) {
  if (const char *p = get_field(field, buffer, size, "The name is longer than 31 characters.")) return p;
  return task_name_problem(buffer);
}

const char *read_task(task_values *t) {
  const char *p;
  if ((p = read_name("name", t->name, sizeof t->name))) return p;
  if ((p = get_field("enable", t->enable, sizeof t->enable, "Enabled must be 0 or 1.")) ||
      (p = task_enable_problem(t->enable)))
    return p;
  if ((p = get_field("action", t->action, sizeof t->action, "The action must be one of 3 to 7.")) ||
      (p = task_action_problem(t->action)))
    return p;
  if ((p = get_field("macs", t->macs, sizeof t->macs, "The MAC list holds at most 50 addresses.")) ||
      (p = task_macs_problem(t->macs)))
    return p;
  if ((p = get_field("status", t->status, sizeof t->status, "Port words are two hexadecimal words.")) ||
      (p = task_ports_problem(t->status)))
    return p;
  if ((p = get_field("mask", t->mask, sizeof t->mask, "Port words are two hexadecimal words.")) ||
      (p = task_ports_problem(t->mask)))
    return p;
  if ((p = get_field("period", t->period, sizeof t->period, "The time is too long.")) ||
      (p = task_period_problem(t->period)))
    return p;
  return nullptr;
}

int tasktimer(const char *const *args, kept_output *kept) {
  kept->length = 0;
  kept->text[0] = '\0';
  return run_tasktimer(args, keep_output, kept);
}

int add_task(const task_values &t, kept_output *kept) {
  const char *const args[] = {"add", t.name, t.enable, t.action, t.macs, t.status, t.mask, t.period, nullptr};
  return tasktimer(args, kept);
}

int delete_task(const char *name, kept_output *kept) {
  const char *const args[] = {"del", name, nullptr};
  return tasktimer(args, kept);
}

int lookup_failed() { return answer(0, "The task list could not be read."); }

int command_add() {
  task_values t;
  if (const char *p = read_task(&t)) return answer(0, p);
  int exists = task_exists(t.name);
  if (exists < 0) return lookup_failed();
  if (exists) return answer(0, "A task of that name exists already.");
  kept_output kept;
  int status = add_task(t, &kept);
  if (status != 0 || task_exists(t.name) != 1) return answer(0, "The task was not stored", kept.text);
  return answer(1, "The task was added.");
}

int command_mod() {
  task_values t;
  char original[TASK_NAME_LIMIT + 2];
  if (const char *p = read_name("original", original, sizeof original)) return answer(0, p);
  if (const char *p = read_task(&t)) return answer(0, p);
  int exists = task_exists(original);
  if (exists < 0) return lookup_failed();
  if (!exists) return answer(0, "There is no task of that name any more.");
  kept_output kept;
  if (strcmp(original, t.name) == 0) {
    const char *const args[] = {"mod", t.name, t.enable, t.action, t.macs, t.status, t.mask, t.period, nullptr};
    int status = tasktimer(args, &kept);
    if (status != 0 || task_exists(t.name) != 1) return answer(0, "The task was not changed", kept.text);
    return answer(1, "The task was changed.");
  }
  // A new name: the task under its new name first, so that a failure
  // leaves the old one in place.
  int taken = task_exists(t.name);
  if (taken < 0) return lookup_failed();
  if (taken) return answer(0, "A task of the new name exists already.");
  int status = add_task(t, &kept);
  if (status != 0 || task_exists(t.name) != 1) return answer(0, "The task was not changed", kept.text);
  status = delete_task(original, &kept);
  if (status != 0 || task_exists(original) != 0)
    return answer(0, "The task was stored under its new name, but the old one could not be deleted", kept.text);
  return answer(1, "The task was changed and renamed.");
}

int command_del() {
  char name[TASK_NAME_LIMIT + 2];
  if (const char *p = read_name("name", name, sizeof name)) return answer(0, p);
  int exists = task_exists(name);
  if (exists < 0) return lookup_failed();
  if (!exists) return answer(0, "There is no task of that name.");
  kept_output kept;
  int status = delete_task(name, &kept);
  if (status != 0 || task_exists(name) != 0) return answer(0, "The task was not deleted", kept.text);
  return answer(1, "The task was deleted.");
}

// The first line of text that holds "Error", cut at its end; "" when none.
const char *error_line(char *text) {
  char *start = strstr(text, "Error");
  if (!start) return "";
  char *end = strpbrk(start, "\r\n");
  if (end) *end = '\0';
  return start;
}

int command_run() {
  char name[TASK_NAME_LIMIT + 2];
  if (const char *p = read_name("name", name, sizeof name)) return answer(0, p);
  int exists = task_exists(name);
  if (exists < 0) return lookup_failed();
  if (!exists) return answer(0, "There is no task of that name.");
  kept_output kept;
  const char *const args[] = {"exec", name, nullptr};
  change_log_run(name);
  int status = tasktimer(args, &kept);
  // What the task's requests print (the transfer tool's progress) is no
  // answer; Tasktimer's own error line is.
  if (status != 0) return answer(0, "The task ran and failed", error_line(kept.text));
  return answer(1, "The task ran.");
}

// A %00 would end the decoded value early and store a shorter name than
// the one sent.
int holds_encoded_nul(const char *body, int length) {
  for (int i = 0; i + 2 < length; ++i)
    if (body[i] == '%' && body[i + 1] == '0' && body[i + 2] == '0') return 1;
  return 0;
}

int read_form() {
  if (!text_equal_nocase(cgi_env.request_method, "POST")) return refuse(405, "Only POST is accepted.");
  if (strcmp(env_or_empty("HTTP_X_REQUESTED_WITH"), "manage") != 0)
    return refuse(403, "The request must come from the management page.");
  if (!text_equal_nocase(cgi_env.content_type, "application/x-www-form-urlencoded"))
    return refuse(400, "The fields must be URL-encoded.");
  if (cgi_env.content_length <= 0) return refuse(400, "The request holds no fields.");
  if (cgi_env.content_length > MANAGE_BODY_LIMIT) return refuse(413, "The request is too large.");
  char body[MANAGE_BODY_LIMIT];
  size_t got = fread(body, 1, (size_t)cgi_env.content_length, cgi_env.input);
  if (got != (size_t)cgi_env.content_length) return refuse(400, "The request ended early.");
  if (holds_encoded_nul(body, cgi_env.content_length)) return refuse(400, "A field holds a NUL character.");
  if (parse_urlencoded(body, cgi_env.content_length) != PARSE_OK) return refuse(400, "The fields could not be read.");
  return 0;
}

}  // namespace

int run_manage_request() {
  capture_cgi_env();
  int result = read_form();
  if (result == 0) {
    char cmd[8];
    if (form_get_text("cmd", cmd, sizeof cmd) != FORM_OK) cmd[0] = '\0';
    change_log_before();
    if (strcmp(cmd, "add") == 0) result = command_add();
    else if (strcmp(cmd, "mod") == 0) result = command_mod();
    else if (strcmp(cmd, "del") == 0) result = command_del();
    else if (strcmp(cmd, "run") == 0) result = command_run();
    else result = refuse(400, "Unknown command.");
    change_log_after();
  }
  release_request_resources();
  return result;
}
