#include "task_record.h"

#include <cstdlib>
#include <cstring>

#include "tasktimer_run.h"

// The export's text is {"schedule_list":[{"na":"...","en":1,...},...]}, the
// name's quote and backslash escaped. Each task object (depth 2) is kept
// whole in a bounded buffer and read once it closed; an object too long
// for it is no task this endpoint stored.
namespace {

enum { RECORD_LIMIT = 2, OBJECT_LIMIT = 320 };

struct export_reader {
  const char *const *names;
  task_record *records;
  int count;
  int depth;
  int in_string;
  int escaped;
  char object[OBJECT_LIMIT];
  size_t length;
  int overflow;
};

// The string value of "key":"..." in an object into out (size bytes,
// always terminated, escapes undone); -1 when missing or too long.
int string_member(const char *object, const char *key, char *out, size_t size) {
  const char *p = strstr(object, key);
  if (!p) return -1;
  p += strlen(key);
  size_t n = 0;
  for (; *p && *p != '"'; ++p) {
    if (*p == '\\' && p[1]) ++p;
    if (n + 1 >= size) return -1;
    out[n++] = *p;
  }
  out[n] = '\0';
  return *p == '"' ? 0 : -1;
}

int number_member(const char *object, const char *key, int *out) {
  const char *p = strstr(object, key);
  if (!p) return -1;
  *out = (int)strtol(p + strlen(key), nullptr, 10);
  return 0;
}

void take_object(export_reader *r) {
  task_record t;
  memset(&t, 0, sizeof t);
  // The name comes first: a later member's text cannot be mistaken for it.
  if (strncmp(r->object, "{\"na\":\"", 7) != 0 || string_member(r->object, "{\"na\":\"", t.name, sizeof t.name) != 0 ||
      number_member(r->object, "\",\"en\":", &t.enable) != 0 || number_member(r->object, ",\"ac\":", &t.action) != 0 ||
      string_member(r->object, ",\"st\":\"", t.status, sizeof t.status) != 0 ||
      string_member(r->object, ",\"st_m\":\"", t.mask, sizeof t.mask) != 0 ||
      string_member(r->object, ",\"pi\":\"", t.period, sizeof t.period) != 0)
    return;
  t.found = 1;
  for (int i = 0; i < r->count; ++i)
    if (strcmp(r->names[i], t.name) == 0) r->records[i] = t;
}

void read_piece(void *context, const char *data, size_t length) {
  export_reader *r = (export_reader *)context;
  for (size_t i = 0; i < length; ++i) {
    char c = data[i];
    if (r->depth >= 2) {
      if (r->length + 1 < sizeof r->object) r->object[r->length++] = c;
      else r->overflow = 1;
    }
    if (r->in_string) {
      if (r->escaped) r->escaped = 0;
      else if (c == '\\') r->escaped = 1;
      else if (c == '"') r->in_string = 0;
    } else if (c == '"') {
      r->in_string = 1;
    } else if (c == '{') {
      if (++r->depth == 2) {
        r->object[0] = c;
        r->length = 1;
        r->overflow = 0;
      }
    } else if (c == '}' && r->depth > 0) {
      if (r->depth-- == 2 && !r->overflow) {
        r->object[r->length] = '\0';
        take_object(r);
      }
    }
  }
}

}  // namespace

int read_task_records(const char *const *names, task_record *records, int count) {
  if (count > RECORD_LIMIT) count = RECORD_LIMIT;
  for (int i = 0; i < count; ++i) memset(&records[i], 0, sizeof records[i]);
  export_reader r;
  memset(&r, 0, sizeof r);
  r.names = names;
  r.records = records;
  r.count = count;
  static const char *const args[] = {"json", "output", nullptr};
  if (run_tasktimer(args, read_piece, &r) == 0) return 0;
  for (int i = 0; i < count; ++i) records[i].found = 0;
  return -1;
}
