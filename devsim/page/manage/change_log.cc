#include "change_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "request/form_access.h"
#include "rest_log.h"
#include "task_record.h"

namespace {

const char LOG_TYPE[] = "Schedule";
enum { LOG_PRIORITY = 5, ENTRY_LIMIT = 250 };  // notice; the log keeps texts of up to 255 bytes

const char *const DAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A task as the database holds it, or none.
struct task_state {
  int found;
  int enable;
  int action;
  task_record r;
};

// 0 with *t filled (found or not), -1 when the tasks could not be read.
int read_state(const char *name, task_state *t) {
  memset(t, 0, sizeof *t);
  int got = read_task_record(name, &t->r);
  if (got < 0) return -1;
  t->found = got;
  t->enable = atoi(t->r.enable);
  t->action = atoi(t->r.action);
  return 0;
}

// A text built in pieces, cut at its size (always terminated).
struct text_buffer {
  char text[ENTRY_LIMIT + 1];
  size_t length;
};

void add(text_buffer *b, const char *format, ...) __attribute__((format(printf, 2, 3)));
void add(text_buffer *b, const char *format, ...) {
  if (b->length >= sizeof b->text - 1) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(b->text + b->length, sizeof b->text - b->length, format, args);
  va_end(args);
  if (n > 0) b->length += (size_t)n < sizeof b->text - b->length ? (size_t)n : sizeof b->text - 1 - b->length;
}

const char *action_words(int action) {
  switch (action) {
    case 3: return "PoE set";
    case 4: return "power reset";
    case 5: return "power on";
    case 6: return "power off";
    case 7: return "reboot";
    default: return "action not carried out";
  }
}

// Port words "w0,w1" (hexadecimal): bit i of word w is port 32*w + i + 1.
unsigned long long port_bits(const char *words) {
  char *end;
  unsigned long long low = strtoul(words, &end, 16) & 0xffffffffULL;
  unsigned long long high = *end == ',' ? strtoul(end + 1, nullptr, 16) & 0xfffffULL : 0;
  return low | high << 32;
}

// The ports a task acts on: those it turns on for PoE set and power off
// (the status bits within the mask), the mask for the others.
unsigned long long task_ports(const task_state &t) {
  unsigned long long bits = port_bits(t.r.mask);
  if (t.action == 3 || t.action == 6) bits &= port_bits(t.r.status);
  return bits;
}

// "1-4,40", or "none".
void add_port_list(text_buffer *b, unsigned long long bits) {
  int any = 0;
  for (int p = 0; p < 52;) {
    if (!((bits >> p) & 1)) {
      ++p;
      continue;
    }
    int q = p;
    while (q + 1 < 52 && ((bits >> (q + 1)) & 1)) ++q;
    add(b, q > p ? "%s%d-%d" : "%s%d", any ? "," : "", p + 1, q + 1);
    any = 1;
    p = q + 1;
  }
  if (!any) add(b, "none");
}

// "minute:hour:day:kind:bits" in words: "22:05 on Mon,Tue" or "22:05 on day 15 of Mar".
void add_time(text_buffer *b, const char *period) {
  int minute, hour, day, kind;
  unsigned int bits;
  if (sscanf(period, "%d:%d:%d:%d:%x", &minute, &hour, &day, &kind, &bits) != 5) {
    add(b, "at %s", period);
    return;
  }
  add(b, "%02d:%02d", hour, minute);
  if (kind == 2) add(b, " on day %d of ", day);
  else add(b, " on ");
  const char *const *names = kind == 2 ? MONTHS : DAYS;
  int count = kind == 2 ? 12 : 7, any = 0;
  for (int i = 0; i < count; ++i)
    if ((bits >> i) & 1) {
      add(b, "%s%s", any ? "," : "", names[i]);
      any = 1;
    }
}

void add_task(text_buffer *b, const task_state &t) {
  add(b, "%s", action_words(t.action));
  if (t.action != 7) {
    add(b, t.action == 3 ? " (on: ports " : " of ports ");
    add_port_list(b, task_ports(t));
    if (t.action == 3) add(b, ", the others off)");
  }
  add(b, ", ");
  add_time(b, t.r.period);
  add(b, t.enable ? ", enabled" : ", disabled");
}

// What differs between two states of a task, as "what A to B" pieces;
// nothing when they are the same.
void add_changes(text_buffer *b, const task_state &from, const task_state &to) {
  int any = 0;
  auto piece = [&](const char *what) { add(b, "%s%s", any ? "; " : "", what); any = 1; };
  if (!from.enable != !to.enable) piece(to.enable ? "enabled" : "disabled");
  if (from.action != to.action) {
    piece("action ");
    add(b, "%s to %s", action_words(from.action), action_words(to.action));
  }
  if (from.action != 7 && to.action != 7 && task_ports(from) != task_ports(to)) {
    piece("ports ");
    add_port_list(b, task_ports(from));
    add(b, " to ");
    add_port_list(b, task_ports(to));
  } else if (strcmp(from.r.status, to.r.status) != 0 || strcmp(from.r.mask, to.r.mask) != 0) {
    piece("port words ");
    add(b, "%s/%s to %s/%s", from.r.status, from.r.mask, to.r.status, to.r.mask);
  }
  if (strcmp(from.r.period, to.r.period) != 0) {
    piece("time ");
    add_time(b, from.r.period);
    add(b, " to ");
    add_time(b, to.r.period);
  }
  if (strcmp(from.r.macs, to.r.macs) != 0) {
    piece("MAC list ");
    add(b, "%s to %s", from.r.macs[0] ? from.r.macs : "(empty)", to.r.macs[0] ? to.r.macs : "(empty)");
  }
}

int same_task(const task_state &a, const task_state &b) {
  return !a.enable == !b.enable && a.action == b.action && strcmp(a.r.status, b.r.status) == 0 &&
         strcmp(a.r.mask, b.r.mask) == 0 && strcmp(a.r.period, b.r.period) == 0 && strcmp(a.r.macs, b.r.macs) == 0;
}

void send(const text_buffer &b) { rest_log(LOG_PRIORITY, b.text, LOG_TYPE); }

struct snapshot {
  int taken;
  char cmd[8];
  const char *names[2];
  int count;
  char name[TASK_NAME_LIMIT + 2];
  char original[TASK_NAME_LIMIT + 2];
  task_state before[2];
};

snapshot noted;

void field(const char *name, char *out, int size) {
  if (form_get_text(name, out, size) != FORM_OK) out[0] = '\0';
}

}  // namespace

void change_log_before() {
  noted.taken = 0;
  field("cmd", noted.cmd, sizeof noted.cmd);
  field("name", noted.name, sizeof noted.name);
  field("original", noted.original, sizeof noted.original);
  if (strcmp(noted.cmd, "add") != 0 && strcmp(noted.cmd, "mod") != 0 && strcmp(noted.cmd, "del") != 0) return;
  noted.count = 0;
  if (strcmp(noted.cmd, "mod") == 0 && noted.original[0] && strcmp(noted.original, noted.name) != 0)
    noted.names[noted.count++] = noted.original;
  if (noted.name[0]) noted.names[noted.count++] = noted.name;
  for (int i = 0; i < noted.count; ++i)
    if (read_state(noted.names[i], &noted.before[i]) != 0) return;
  noted.taken = noted.count > 0;
}

void change_log_after() {
  if (!noted.taken) return;
  noted.taken = 0;
  task_state after[2];
  for (int i = 0; i < noted.count; ++i)
    if (read_state(noted.names[i], &after[i]) != 0) return;
  const task_state *before = noted.before;
  if (noted.count == 2 && before[0].found && !after[0].found && !before[1].found && after[1].found) {
    text_buffer b = {};
    add(&b, "Task '%s' renamed to '%s'", noted.names[0], noted.names[1]);
    if (!same_task(before[0], after[1])) {
      add(&b, ": ");
      add_changes(&b, before[0], after[1]);
    }
    add(&b, ".");
    send(b);
    return;
  }
  for (int i = 0; i < noted.count; ++i) {
    text_buffer b = {};
    if (!before[i].found && after[i].found) {
      add(&b, "Task '%s' added: ", noted.names[i]);
      add_task(&b, after[i]);
    } else if (before[i].found && !after[i].found) {
      add(&b, "Task '%s' deleted (it was: ", noted.names[i]);
      add_task(&b, before[i]);
      add(&b, ")");
    } else if (before[i].found && after[i].found && !same_task(before[i], after[i])) {
      add(&b, "Task '%s' changed: ", noted.names[i]);
      add_changes(&b, before[i], after[i]);
    } else {
      continue;
    }
    add(&b, ".");
    send(b);
  }
}

void change_log_run(const char *name) {
  task_state t;
  text_buffer b = {};
  add(&b, "Task '%s' run by hand", name);
  if (read_state(name, &t) == 0 && t.found) {
    if (t.action == 7) {
      add(&b, ": the switch reboots");
    } else {
      add(&b, ": ");
      add_task(&b, t);
    }
  }
  add(&b, ".");
  send(b);
}
