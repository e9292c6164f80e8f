#include "manage_request.h"

#include <cstddef>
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
#include "schedule_lock.h"
#include "task_lookup.h"
#include "task_record.h"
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

// The fields after the name, each read into its buffer and then checked.
struct field_rule {
  const char *field;
  size_t offset;  // of the buffer in task_values
  int size;
  const char *too_long;
  const char *(*problem)(const char *);
};
#define TASK_FIELD(member, too_long, problem) \
  { #member, offsetof(task_values, member), (int)sizeof(task_values::member), too_long, problem }
const field_rule kTaskFields[] = {
    TASK_FIELD(enable, "Enabled must be 0 or 1.", task_enable_problem),
    TASK_FIELD(action, "The action must be one of 3 to 7.", task_action_problem),
    TASK_FIELD(macs, "The MAC list holds at most 50 addresses.", task_macs_problem),
    TASK_FIELD(status, "Port words are two hexadecimal words.", task_ports_problem),
    TASK_FIELD(mask, "Port words are two hexadecimal words.", task_ports_problem),
    TASK_FIELD(period, "The time is too long.", task_period_problem),
};
#undef TASK_FIELD

const char *read_task(task_values *t) {
  if (const char *p = read_name("name", t->name, sizeof t->name)) return p;
  for (const field_rule &rule : kTaskFields) {
    char *buffer = reinterpret_cast<char *>(t) + rule.offset;
    const char *p = get_field(rule.field, buffer, rule.size, rule.too_long);
    if (!p) p = rule.problem(buffer);
    if (p) return p;
  }
  return nullptr;
}

int tasktimer(const char *const *args, kept_output *kept) {
  kept->length = 0;
  kept->text[0] = '\0';
  return run_tasktimer(args, keep_output, kept);
}

void add_task(const task_values &t, kept_output *kept) {
  const char *const args[] = {"add", t.name, t.enable, t.action, t.macs, t.status, t.mask, t.period, nullptr};
  tasktimer(args, kept);
}

void delete_task(const char *name, kept_output *kept) {
  const char *const args[] = {"del", name, nullptr};
  tasktimer(args, kept);
}

int lookup_failed() { return answer(0, "The task list could not be read."); }

// Each answer below is read from the database after the change, not from
// Tasktimer's exit status: a run cut by its bound may have changed the
// task, and one that ended well may not have.

int command_add() {
  task_values t;
  if (const char *p = read_task(&t)) return answer(0, p);
  int exists = task_exists(t.name);
  if (exists < 0) return lookup_failed();
  if (exists) return answer(0, "A task of that name exists already.");
  kept_output kept;
  add_task(t, &kept);
  if (task_exists(t.name) != 1) return answer(0, "The task was not stored", kept.text);
  return answer(1, "The task was added.");
}

bool holds_values(const task_record &r, const task_values &t) {
  return strcmp(r.name, t.name) == 0 && strcmp(r.enable, t.enable) == 0 && strcmp(r.action, t.action) == 0 &&
         strcmp(r.macs, t.macs) == 0 && strcmp(r.status, t.status) == 0 && strcmp(r.mask, t.mask) == 0 &&
         strcmp(r.period, t.period) == 0;
}

// Tasktimer's mod deletes the task and adds it anew. Cut between the two
// (by the bound, or by anything that kills it), it would leave no task:
// then the task as it was before is added back, and the answer says so.
int change_in_place(const task_values &t, const task_record &old) {
  kept_output kept;
  const char *const args[] = {"mod", t.name, t.enable, t.action, t.macs, t.status, t.mask, t.period, nullptr};
  tasktimer(args, &kept);
  task_record now;
  int found = read_task_record(t.name, &now);
  bool missed = found != 1;
  if (missed) {
    // Also when the list could not be read: a task that is there refuses
    // the add as a taken name, and nothing changes.
    kept_output ignored;
    const char *const back[] = {"add", old.name, old.enable, old.action, old.macs, old.status, old.mask,
                                old.period, nullptr};
    tasktimer(back, &ignored);
    found = read_task_record(t.name, &now);
  }
  if (found < 0) return answer(0, "The task list could not be read after the change", kept.text);
  if (found == 0) return answer(0, "The task was not changed, and it could not be put back as it was", kept.text);
  if (holds_values(now, t)) return answer(1, "The task was changed.");
  if (missed) return answer(0, "The task was not changed; it was put back as it was", kept.text);
  return answer(0, "The task was not changed", kept.text);
}

int command_mod() {
  task_values t;
  char original[TASK_NAME_LIMIT + 2];
  if (const char *p = read_name("original", original, sizeof original)) return answer(0, p);
  if (const char *p = read_task(&t)) return answer(0, p);
  task_record old;
  int exists = read_task_record(original, &old);
  if (exists < 0) return lookup_failed();
  if (!exists) return answer(0, "There is no task of that name any more.");
  if (strcmp(original, t.name) == 0) return change_in_place(t, old);
  // A new name: the task under its new name first, so that a failure
  // leaves the old one in place.
  int taken = task_exists(t.name);
  if (taken < 0) return lookup_failed();
  if (taken) return answer(0, "A task of the new name exists already.");
  kept_output kept;
  add_task(t, &kept);
  if (task_exists(t.name) != 1) return answer(0, "The task was not changed", kept.text);
  delete_task(original, &kept);
  if (task_exists(original) != 0)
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
  delete_task(name, &kept);
  if (task_exists(name) != 0) return answer(0, "The task was not deleted", kept.text);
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
  if (status == TASKTIMER_OVERRAN) {
    char stopped[64];
    snprintf(stopped, sizeof stopped, "The task was stopped: it ran longer than %d seconds.", TASKTIMER_SECONDS);
    return answer(0, stopped);
  }
  // What the task's requests print (the transfer tool's progress) is no
  // answer; Tasktimer's own error line is.
  if (status != 0) return answer(0, "The task ran and failed", error_line(kept.text));
  return answer(1, "The task ran.");
}

// A NUL, sent as it is or as %00, would end the value early: a request
// about "victim<NUL>tail" would reach the task "victim".
int holds_nul(const char *body, int length) {
  if (memchr(body, '\0', (size_t)length)) return 1;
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
  if (holds_nul(body, cgi_env.content_length)) return refuse(400, "A field holds a NUL character.");
  if (parse_urlencoded(body, cgi_env.content_length) != PARSE_OK) return refuse(400, "The fields could not be read.");
  return 0;
}

typedef int (*command_handler)();

command_handler handler_of(const char *cmd) {
  if (strcmp(cmd, "add") == 0) return command_add;
  if (strcmp(cmd, "mod") == 0) return command_mod;
  if (strcmp(cmd, "del") == 0) return command_del;
  if (strcmp(cmd, "run") == 0) return command_run;
  return nullptr;
}

// Commands take turns, so that each reads the tasks it changes as no other
// request of the page is changing them.
int run_in_turn(command_handler handler) {
  int lock = take_schedule_lock();
  if (lock == SCHEDULE_LOCK_BUSY) return answer(0, "The schedule is busy with another change; try again.");
  if (lock < 0) return answer(0, "The schedule cannot be changed now: its lock cannot be taken.");
  change_log_before();
  int result = handler();
  change_log_after();
  release_schedule_lock(lock);
  return result;
}

}  // namespace

int run_manage_request() {
  prepare_runs();
  capture_cgi_env();
  int result = read_form();
  if (result == 0) {
    char cmd[8];
    if (form_get_text("cmd", cmd, sizeof cmd) != FORM_OK) cmd[0] = '\0';
    command_handler handler = handler_of(cmd);
    result = handler ? run_in_turn(handler) : refuse(400, "Unknown command.");
  }
  release_request_resources();
  return result;
}
